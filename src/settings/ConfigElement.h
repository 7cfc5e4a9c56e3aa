#pragma once
// How the area list's config element overwrites settings. Engine thread only.
#include "settings/Settings.h"
#include "settings/XmlNode.h"

namespace preflight {

// Applies the area list's config element: each child element sets the setting
// named by its upper-cased label to its first item (a text, or a node when it
// starts with one) or to "" when it has none. Then a text USEDSDK becomes the
// boolean (text == "1").
void applyConfigElement(Settings& settings, const XmlNode& config);

}  // namespace preflight
