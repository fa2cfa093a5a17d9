#include "WindowSupport.h"

#include "FloatingWindow.h"

bool WindowSupport::offersAlpha(QWindow* window) const
{
    return corvinta::compositorOffersAlpha(window);
}
