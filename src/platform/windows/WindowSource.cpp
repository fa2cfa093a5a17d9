#include "WindowSource.h"

namespace corvinta {

WindowSource::~WindowSource() = default;

} // namespace corvinta
