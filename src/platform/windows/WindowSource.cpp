#include "WindowSource.h"

WindowSource::~WindowSource() = default;
