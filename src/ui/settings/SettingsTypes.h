#pragma once
// The settings services as QML sees them (module Corvinta.Settings): reached through
// AppState.updateService and AppState.feedbackService, never made by a screen; their enums
// are UpdateService.CheckState and FeedbackService.Category / SendState.
#include "FeedbackService.h"
#include "UpdateService.h"

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

struct UpdateServiceForeign
{
    Q_GADGET
    QML_FOREIGN(UpdateService)
    QML_NAMED_ELEMENT(UpdateService)
    QML_UNCREATABLE("Reached through AppState.updateService.")
};

struct FeedbackServiceForeign
{
    Q_GADGET
    QML_FOREIGN(FeedbackService)
    QML_NAMED_ELEMENT(FeedbackService)
    QML_UNCREATABLE("Reached through AppState.feedbackService.")
};

struct UpdateInfoForeign
{
    Q_GADGET
    QML_FOREIGN(UpdateInfo)
    QML_VALUE_TYPE(updateInfo)
};
