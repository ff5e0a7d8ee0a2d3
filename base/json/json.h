// The strict JSON core of the three products: the reader with positions and
// exact messages, the value tree, the writers and the record tables.
//
//   auto preset = json::read_text<Preset>(text, json::kReverbPolicy);
//   std::string out = json::write_pretty(*preset);
#pragma once

#include "base/json/reader.h"
#include "base/json/record.h"
#include "base/json/value.h"
#include "base/json/writer.h"
