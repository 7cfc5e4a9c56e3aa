#pragma once
// The area-list document that announces a release, and the checks that keep
// every value of it readable by the launcher's small XML reader, which knows no
// entities: a "<" in a text starts a tag, a quote or ">" in an attribute value
// ends it. Pure functions; any thread.
#include <optional>
#include <string>
#include <vector>

#include "Publisher.h"

namespace preflight {

// Each returns nullopt when the value is fine, else why it is not.
// A mirror: an absolute http:// or https:// address with a host, used exactly
// as written, so no blank, control character, ",", "<", ">", "?", "#", and no
// "/" at the end (the launcher adds one before the version folder).
std::optional<std::string> mirrorProblem(const std::string& mirror);
// Versions, the bundle id and the locale become file names, URL segments and
// attribute values: letters, digits and . _ - + only, not "." or "..".
std::optional<std::string> plainNameProblem(const std::string& value);
// An element name of config or sdkconfig: letters, digits, "_" and ":".
std::optional<std::string> elementNameProblem(const std::string& name);
// An element's text: no "<".
std::optional<std::string> elementTextProblem(const std::string& text);
// An attribute of an area: a name of letters, digits and "-"; a value without
// quotes, "<" or ">".
std::optional<std::string> attributeNameProblem(const std::string& name);
std::optional<std::string> attributeValueProblem(const std::string& value);

// The config element's entries: the options' config, then FORCEUPGRADE and
// UPGRADEURL when the document announces another app version, then
// VERIFYFILES "1" (in place of any the config gives) with verifyFiles.
ElementTexts configEntries(const PublishOptions& options);

// The document: areas (when given), resources, config and sdkconfig (when not
// empty), side by side at the top level. Options must have passed the checks.
std::string areaListDocument(const PublishOptions& options);

}  // namespace preflight
