#pragma once
// What the model manager needs of the visual-walk builder: fetch the vision-language model
// when missing, load it once as a check and release it again, with its progress. The
// visual-walk service implements it; the manager holds it weakly (QPointer).
//
// Main thread: every member is called there, and the check resumes there.
#include <QCoroTask>
#include <QObject>

class VisionModelLoader : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Throws a std::exception whose what() is the user-facing text. Leaves no model loaded.
    virtual QCoro::Task<void> downloadAndVerify() = 0;
    // 0 to 1 while the check runs.
    virtual double downloadProgress() const = 0;
};
