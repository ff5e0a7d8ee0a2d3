// Two operations on a patch document's JSON around its step sequence: the
// loader's canonical form of the `seq` member (full 8 x 64 shape, sorted and
// compact), and the writer's removal of members equal to a default.
#pragma once

#include <string>

#include "base/json/value.h"

namespace tonewright {

// The document with a complete `seq` member, written compact with sorted
// members; the text unchanged when it has no readable `seq` member.
std::string sequence_record(const std::string& patch_json);

// Removes from `a` every member that `b` holds with an equal value (same
// kind and content: 1 and 1.0 differ). Does nothing unless both are objects.
void strip_equal_members(tramsel::base::json::Value& a, const tramsel::base::json::Value& b);

}  // namespace tonewright
