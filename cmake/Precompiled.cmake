# Precompiled headers. Most of our translation units spend more time reading the headers of Qt,
# QCoro, GoogleTest and the standard library than compiling their own code (a QML file's
# generated C++ reads 140,000 lines of Qt before its first line of its own). Each kind of target
# shares one precompiled set of them, made once per build:
#   corvinta_precompile_headers(<target> <kind>)
#     core   our libraries: the standard library, Qt Core, QCoro
#     qml    the QML modules (their generated C++ too) and the Qt Quick Test programs: core and
#            Qt Qml
#     test   the GoogleTest programs (tests/, cmake/CorvintaTesting.cmake): core, Qt Gui,
#            GoogleTest and GoogleMock
# GCC takes a precompiled header only into a compilation with the same options and macros, so
# every target of a kind is built with corvinta_target_defaults, as the kind's own target is;
# -Winvalid-pch (an error under CORVINTA_WERROR) names a target that does not fit. Only headers
# from outside the project go in: a change of ours rebuilds what includes it, never a set.
option(CORVINTA_PRECOMPILED_HEADERS "Share precompiled Qt, QCoro and GoogleTest headers between targets" ON)

# corvinta_add_precompiled_headers(<kind> HEADERS <header>... LIBRARIES <target>... [OPTIONS <option>...])
# Makes the set of a kind: an object library of near-empty files, linked to what the headers
# need, compiled with the options its targets have besides corvinta_target_defaults. The
# headers are C++ only; a target that has C sources too (generated protocol glue) gets a set of
# one small C header for them.
function(corvinta_add_precompiled_headers kind)
  cmake_parse_arguments(ARG "" "" "HEADERS;LIBRARIES;OPTIONS" ${ARGN})
  if(NOT CORVINTA_PRECOMPILED_HEADERS)
    return()
  endif()
  set(target corvinta_pch_${kind})
  set(sources "")
  foreach(extension cpp c)
    set(source "${CMAKE_BINARY_DIR}/${target}.${extension}")
    # ISO C wants a declaration in every translation unit.
    file(CONFIGURE OUTPUT "${source}" CONTENT "typedef int corvinta_precompiled_headers_only;\n")
    list(APPEND sources "${source}")
  endforeach()
  add_library(${target} OBJECT ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES})
  target_compile_options(${target} PRIVATE ${ARG_OPTIONS})
  list(TRANSFORM ARG_HEADERS REPLACE "^<(.+)>$" "$<$<COMPILE_LANGUAGE:CXX>:<\\1$<ANGLE-R>>"
       OUTPUT_VARIABLE headers)
  target_precompile_headers(${target} PRIVATE ${headers} "$<$<COMPILE_LANGUAGE:C>:<stddef.h$<ANGLE-R>>")
  corvinta_target_defaults(${target})
endfunction()

function(corvinta_precompile_headers target kind)
  if(NOT CORVINTA_PRECOMPILED_HEADERS)
    return()
  endif()
  if(NOT TARGET corvinta_pch_${kind})
    message(FATAL_ERROR "corvinta_precompile_headers(${target} ${kind}): no such kind of precompiled headers")
  endif()
  target_precompile_headers(${target} REUSE_FROM corvinta_pch_${kind})
  # Where a set does not fit, GCC reads its headers instead: they must be found.
  get_target_property(libraries corvinta_pch_${kind} LINK_LIBRARIES)
  foreach(library ${libraries})
    target_include_directories(${target} SYSTEM PRIVATE $<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  # Not the file that collects the target's moc output: in most targets it is empty, and taking
  # in a set costs an empty file more than a second.
  get_target_property(binary_dir ${target} BINARY_DIR)
  set_source_files_properties("${binary_dir}/${target}_autogen/mocs_compilation.cpp" TARGET_DIRECTORY ${target}
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

set(CORVINTA_PRECOMPILED_CORE
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstring> <exception> <functional>
  <limits> <map> <memory> <mutex> <optional> <stdexcept> <stop_token> <string> <utility> <vector>
  <QByteArray> <QCoreApplication> <QDateTime> <QDeadlineTimer> <QDir> <QElapsedTimer> <QFile>
  <QFileInfo> <QFuture> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QJsonValue> <QList>
  <QLocale> <QMap> <QMetaObject> <QMetaType> <QMutex> <QObject> <QPointer> <QProcess> <QPromise>
  <QRegularExpression> <QSaveFile> <QSet> <QStandardPaths> <QString> <QStringList>
  <QStringView> <QTemporaryDir> <QThread> <QTimer> <QUrl> <QUuid> <QVariant>
  <qcorotask.h> <qcorofuture.h> <qcorosignal.h> <qcorotimer.h>)
corvinta_add_precompiled_headers(core HEADERS ${CORVINTA_PRECOMPILED_CORE} LIBRARIES Qt6::Core QCoro6::Core)
corvinta_add_precompiled_headers(qml
  HEADERS ${CORVINTA_PRECOMPILED_CORE}
    <QtQml/qqmlprivate.h> <QtQml/qjsengine.h> <QtQml/qjsprimitivevalue.h> <QtQml/qjsvalue.h>
    <QtQml/qqmlcomponent.h> <QtQml/qqmlcontext.h> <QtQml/qqmlengine.h> <QtQml/qqmllist.h>
    <QtQml/qqmlregistration.h> <QAbstractListModel>
  LIBRARIES Qt6::Core Qt6::Qml QCoro6::Core)
