#pragma once

namespace Skin {
// The style sheet every palette fills in (see Skin.h).
extern const char* const kStyleTemplate;
} // namespace Skin
