#pragma once

// What a configuration's report gained or lost against the report of the same name in a saved
// sweep, read from the comparison `capscout-report compare --json BASELINE REPORT` wrote.

#include <string>

#include <nlohmann/json.hpp>

namespace sweep {

// Ordered as they are told: a loss is named before a change, a change before a gain.
enum class Verdict { Same, Gained, Changed, Lost };

// Lost: a capability got worse (a lower shader version, fewer streams or constants, smaller
// textures, mipmaps gone, a powers-of-two or square-only restriction, a vertex processing
// kind gone), candidates or an adapter went away, whatever else was gained. Changed: nothing
// lost, but something differs that has no better or worse (another adapter identity or
// computer name, a device type with another number of capability sets). Gained: only better.
Verdict VerdictOf(const nlohmann::ordered_json& comparison);

const char* VerdictWord(Verdict verdict);

}  // namespace sweep
