/*
 * Registers C++ types with QML by declaring small stand-alone types whose macros point at the real
 * ones. Nothing here runs by hand: the build's type registration reads the macros, and the engine
 * uses the result. Two singletons carry code, handing import dialog values and settings keys to
 * screens as constant properties. The other declarations hold no data and fall into two groups,
 * uncreatable objects and value types, with one namespace for enums at the end. A type new to QML
 * needs its full header included here as well as its declaration.
 */
#pragma once
// The application's C++ types as QML sees them (module Corvinta.State). The classes themselves
// stay free of QML; these declarations register them from outside:
//   - objects that main() or AppState make: uncreatable in QML, reached through properties
//     (a screen declares `required property AppState appState`);
//   - records: value types (`meeting`, `modelInfo`, …) read on demand;
//   - enums: AppState.AppViewMode, AppState.NavigationItem, ModelKinds.ModelStatus,
//     UpdateService.CheckState, FeedbackService.Category / SendState, …
#include "AppState.h"
#include "AudioImportFormats.h"
#include "AudioRecordingService.h"
#include "ChatRecords.h"
#include "FeedbackService.h"
#include "Meeting.h"
#include "MeetingDetectionService.h"
#include "MeetingListModel.h"
#include "MeetingScreenshot.h"
#include "ModelInfo.h"
#include "ModelManager.h"
#include "Navigation.h"
#include "OrblyAgentService.h"
#include "PermissionManager.h"
#include "QuickNote.h"
#include "QuickNoteListModel.h"
#include "RAGService.h"
#include "ScreenSamplerService.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "Speaker.h"
#include "SpeakerIdentificationService.h"
#include "SummarizationService.h"
#include "TranscriptSegment.h"
#include "TranscriptionService.h"
#include "UpdateService.h"
#include "UserNote.h"
#include "UserProfile.h"
#include "VisualWalkService.h"

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

namespace corvinta {

// The import dialogs' file filters and start folder, the same for every screen
// (AudioImportFormats):
//   FileDialog { nameFilters: ImportFormats.audioNameFilters; currentFolder: ImportFormats.startFolder }
class ImportFormats : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList audioNameFilters READ audioNameFilters CONSTANT)
    Q_PROPERTY(QUrl startFolder READ startFolder CONSTANT)
public:
    // The engine makes the singleton itself, so the constructor must be callable without
    // arguments.
    explicit ImportFormats(QObject* parent = nullptr) : QObject(parent) {}
    // Static, so C++ can call it without an instance, while the property still reads it through
    // the singleton.
    static QStringList audioNameFilters() { return AudioImportFormats::dialogNameFilters(); }
    // A dialog's currentFolder is a URL. fromLocalFile() adds the file scheme and escapes special
    // characters; a bare path such as /home would have no scheme and be taken as relative.
    static QUrl startFolder() { return QUrl::fromLocalFile(AudioImportFormats::dialogStartFolder()); }
};

// The settings' keys (SettingsKeys), so that a screen names a key the way C++ does:
//   settings.get(SettingsKeys.onboardingCompleted)
class SettingsKeysForQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(SettingsKeys)
    QML_SINGLETON
    Q_PROPERTY(QString onboardingCompleted READ onboardingCompleted CONSTANT)
    Q_PROPERTY(QString notesReady READ notesReady CONSTANT)
    Q_PROPERTY(QString silenceEnabled READ silenceEnabled CONSTANT)
    Q_PROPERTY(QString silenceMinutes READ silenceMinutes CONSTANT)
    Q_PROPERTY(QString updateHost READ updateHost CONSTANT)
    Q_PROPERTY(QString feedbackHost READ feedbackHost CONSTANT)
    Q_PROPERTY(QString selectedMicDevice READ selectedMicDevice CONSTANT)
    Q_PROPERTY(QString screenRestoreToken READ screenRestoreToken CONSTANT)
    Q_PROPERTY(QString screenRestoreSource READ screenRestoreSource CONSTANT)
    Q_PROPERTY(QString screenCaptureDenied READ screenCaptureDenied CONSTANT)
    Q_PROPERTY(QString binaryFingerprint READ binaryFingerprint CONSTANT)
public:
    // The class has a name of its own because SettingsKeys is already the C++ scope the getters
    // read from; QML sees only the registered name. A new key needs both a getter and a property
    // here: a key without its property reads as undefined in QML, which no C++ build reports.
    explicit SettingsKeysForQml(QObject* parent = nullptr) : QObject(parent) {}
    // The constants are UTF-16 text, and QML needs a QString, so each getter converts. Since the
    // text comes from the constant, changing a key's spelling there changes it for the screens
    // too.
    static QString onboardingCompleted() { return QString::fromUtf16(SettingsKeys::onboardingCompleted); }
    static QString notesReady() { return QString::fromUtf16(SettingsKeys::notesReady); }
    static QString silenceEnabled() { return QString::fromUtf16(SettingsKeys::silenceEnabled); }
    static QString silenceMinutes() { return QString::fromUtf16(SettingsKeys::silenceMinutes); }
    static QString updateHost() { return QString::fromUtf16(SettingsKeys::updateHost); }
    static QString feedbackHost() { return QString::fromUtf16(SettingsKeys::feedbackHost); }
    static QString selectedMicDevice() { return QString::fromUtf16(SettingsKeys::selectedMicDevice); }
    static QString screenRestoreToken() { return QString::fromUtf16(SettingsKeys::screenRestoreToken); }
    static QString screenRestoreSource() { return QString::fromUtf16(SettingsKeys::screenRestoreSource); }
    static QString screenCaptureDenied() { return QString::fromUtf16(SettingsKeys::screenCaptureDenied); }
    static QString binaryFingerprint() { return QString::fromUtf16(SettingsKeys::binaryFingerprint); }
};

// The pattern for the objects below: the struct is never instantiated and only carries the macros.
// The foreign type is the class QML really gets, the named element is what screens write, and the
// uncreatable text is the error shown when a screen tries to make one. The name still works as a
// property type and as the scope of the class's enums.
struct AppStateForeign
{
    // Gives the struct the meta-object data that the registration macros are stored in. The
    // foreign type is written with its namespace because its name is also recorded as text for the
    // registration step.
    Q_GADGET
    QML_FOREIGN(corvinta::AppState)
    QML_NAMED_ELEMENT(AppState)
    QML_UNCREATABLE("Made by the application; screens take it as a required property.")
};
// The reason text names the property to use instead, so it has to follow if that property is
// renamed.
struct NavigationForeign
{
    Q_GADGET
    QML_FOREIGN(corvinta::Navigation)
    QML_NAMED_ELEMENT(Navigation)
    QML_UNCREATABLE("Reached through AppState.navigation.")
};
// Handed to screens on its own rather than through AppState, as its reason text says; a screen
// that needs it must declare the property itself.
struct PermissionManagerForeign
{
    Q_GADGET
    QML_FOREIGN(corvinta::PermissionManager)
    QML_NAMED_ELEMENT(PermissionManager)
    QML_UNCREATABLE("Made by the application; screens take it as a required property.")
};
// A screen reads values from this object using the names that the SettingsKeys singleton supplies.
struct SettingsStoreForeign
{
    Q_GADGET
    QML_FOREIGN(corvinta::SettingsStore)
    QML_NAMED_ELEMENT(SettingsStore)
    QML_UNCREATABLE("Made by the application; screens take it as a required property.")
};
// Registers the manager alone. The model records and the status and type enums have separate
// declarations further down, and a screen showing model states may need all of them.
struct ModelManagerForeign
{
    Q_GADGET
    QML_FOREIGN(corvinta::ModelManager)
    QML_NAMED_ELEMENT(ModelManager)
    QML_UNCREATABLE("Reached through AppState.modelManager.")
};
// Registering the list model lets a screen give it a type in a property; its rows still reach a
// delegate through the model's roles.
struct MeetingListModelForeign
{
    Q_GADGET
    QML_FOREIGN(corvinta::MeetingListModel)
    QML_NAMED_ELEMENT(MeetingListModel)
    QML_UNCREATABLE("Reached through AppState.meetings.")
};
struct QuickNoteListModelForeign
{
    Q_GADGET
    QML_FOREIGN(corvinta::QuickNoteListModel)
    QML_NAMED_ELEMENT(QuickNoteListModel)
    QML_UNCREATABLE("Reached through AppState.notes.")
};
struct AudioRecordingServiceForeign
{
    Q_GADGET
    QML_FOREIGN(corvinta::AudioRecordingService)
    QML_NAMED_ELEMENT(AudioRecordingService)
    QML_UNCREATABLE("Reached through AppState.audioService.")
};
struct TranscriptionServiceForeign
{
    Q_GADGET
    QML_FOREIGN(corvinta::TranscriptionService)
    QML_NAMED_ELEMENT(TranscriptionService)
    QML_UNCREATABLE("Reached through AppState.transcriptionService.")
};
struct SummarizationServiceForeign
{
    Q_GADGET
    QML_FOREIGN(corvinta::SummarizationService)
    QML_NAMED_ELEMENT(SummarizationService)
    QML_UNCREATABLE("Reached through AppState.summarizationService.")
};
struct VisualWalkServiceForeign
{
    Q_GADGET
    QML_FOREIGN(corvinta::VisualWalkService)
    QML_NAMED_ELEMENT(VisualWalkService)
    QML_UNCREATABLE("Reached through AppState.visualWalkService.")
};
struct SpeakerIdentificationServiceForeign
{
    Q_GADGET
    QML_FOREIGN(corvinta::SpeakerIdentificationService)
    QML_NAMED_ELEMENT(SpeakerIdentificationService)
    QML_UNCREATABLE("Reached through AppState.speakerService.")
};
struct RAGServiceForeign
{
    Q_GADGET
    QML_FOREIGN(corvinta::RAGService)
    QML_NAMED_ELEMENT(RAGService)
    QML_UNCREATABLE("Reached through AppState.ragService.")
};
struct OrblyAgentServiceForeign
{
    Q_GADGET
    QML_FOREIGN(corvinta::OrblyAgentService)
    QML_NAMED_ELEMENT(OrblyAgentService)
    QML_UNCREATABLE("Reached through AppState.orblyAgent.")
};
struct MeetingDetectionServiceForeign
{
    Q_GADGET
    QML_FOREIGN(corvinta::MeetingDetectionService)
    QML_NAMED_ELEMENT(MeetingDetectionService)
    QML_UNCREATABLE("Reached through AppState.meetingDetection.")
};
struct ScreenSamplerServiceForeign
{
    Q_GADGET
    QML_FOREIGN(corvinta::ScreenSamplerService)
    QML_NAMED_ELEMENT(ScreenSamplerService)
    QML_UNCREATABLE("Reached through AppState.screenSampler.")
};
// The service and the record it works with are registered separately: this one as an object,
// UpdateInfo below as a value type.
struct UpdateServiceForeign
{
    Q_GADGET
    QML_FOREIGN(corvinta::UpdateService)
    QML_NAMED_ELEMENT(UpdateService)
    QML_UNCREATABLE("Reached through AppState.updateService.")
};
struct FeedbackServiceForeign
{
    Q_GADGET
    QML_FOREIGN(corvinta::FeedbackService)
    QML_NAMED_ELEMENT(FeedbackService)
    QML_UNCREATABLE("Reached through AppState.feedbackService.")
};

// The records, as value types.
struct MeetingForeign
{
    // The pattern for the records: QML holds them by value, so no ownership question arises and no
    // uncreatable text is needed. Value type names must start with a lower-case letter. QML sees
    // only what the record declares as a property or invokable, so a plain C++ member added to it
    // stays invisible to screens.
    Q_GADGET
    QML_FOREIGN(corvinta::Meeting)
    QML_VALUE_TYPE(meeting)
};
struct TranscriptSegmentForeign
{
    Q_GADGET
    QML_FOREIGN(corvinta::TranscriptSegment)
    QML_VALUE_TYPE(transcriptSegment)
};
struct SpeakerForeign
{
    Q_GADGET
    QML_FOREIGN(corvinta::Speaker)
    QML_VALUE_TYPE(speaker)
};
struct MeetingScreenshotForeign
{
    Q_GADGET
    QML_FOREIGN(corvinta::MeetingScreenshot)
    QML_VALUE_TYPE(meetingScreenshot)
};
// A type separate from quickNote below; a property declared with one does not accept the other as
// the same record.
struct UserNoteForeign
{
    Q_GADGET
    QML_FOREIGN(corvinta::UserNote)
    QML_VALUE_TYPE(userNote)
};
struct QuickNoteForeign
{
    Q_GADGET
    QML_FOREIGN(corvinta::QuickNote)
    QML_VALUE_TYPE(quickNote)
};
struct UserProfileForeign
{
    Q_GADGET
    QML_FOREIGN(corvinta::UserProfile)
    QML_VALUE_TYPE(userProfile)
};
struct ModelInfoForeign
{
    Q_GADGET
    QML_FOREIGN(corvinta::ModelInfo)
    QML_VALUE_TYPE(modelInfo)
};
struct SourceCitationForeign
{
    Q_GADGET
    QML_FOREIGN(corvinta::SourceCitation)
    QML_VALUE_TYPE(sourceCitation)
};
struct OrblyMessageForeign
{
    Q_GADGET
    QML_FOREIGN(corvinta::OrblyMessage)
    QML_VALUE_TYPE(orblyMessage)
};
struct ConversationSessionForeign
{
    Q_GADGET
    QML_FOREIGN(corvinta::ConversationSession)
    QML_VALUE_TYPE(conversationSession)
};
// Lets a screen read the record's properties with a known type.
struct UpdateInfoForeign
{
    Q_GADGET
    QML_FOREIGN(corvinta::UpdateInfo)
    QML_VALUE_TYPE(updateInfo)
};

// ModelKinds.ModelStatus and ModelKinds.ModelType.
namespace ModelKindsForeign {
// A namespace cannot be named by the macro used for classes, so it has its own form, and this line
// gives the wrapper the meta-object it needs. The enums need a capitalised name of their own
// because a value type's lower-case name, such as modelInfo, cannot serve as an enum's scope in
// QML. Only enums that the C++ namespace itself registers with the meta-object system appear.
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(corvinta::ModelKinds)
QML_NAMED_ELEMENT(ModelKinds)
} // namespace ModelKindsForeign

} // namespace corvinta
