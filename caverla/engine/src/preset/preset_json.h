// The preset document's JSON forms: every record's field table and the
// enumerations' texts on the JSON core (read tree-first, the last of repeated
// keys kept, written pretty in declaration order), and the machine settings
// as JSON values for the units' catalogues and the details view.
//
//   auto layer = json::read_value<caverla::LayerParams>(value);
#pragma once

#include <type_traits>

#include "base/json/json.h"
#include "caverla/engine/src/preset/records.h"

namespace caverla {

namespace json = tramsel::base::json;

const json::Enum<LayerKind>& json_enum(std::type_identity<LayerKind>);
const json::Enum<Route>& json_enum(std::type_identity<Route>);
const json::Enum<ReverbType>& json_enum(std::type_identity<ReverbType>);
const json::Enum<EchoPan>& json_enum(std::type_identity<EchoPan>);
const json::Enum<EchoFirst>& json_enum(std::type_identity<EchoFirst>);
const json::Enum<T246Program>& json_enum(std::type_identity<T246Program>);
const json::Enum<L480Family>& json_enum(std::type_identity<L480Family>);
const json::Enum<L224Program>& json_enum(std::type_identity<L224Program>);
const json::Enum<Rev7Mode>& json_enum(std::type_identity<Rev7Mode>);

const json::Record<ReverbSettings>& json_record(std::type_identity<ReverbSettings>);
const json::Record<EchoSettings>& json_record(std::type_identity<EchoSettings>);
const json::Record<IrSettings>& json_record(std::type_identity<IrSettings>);
const json::Record<T246Settings>& json_record(std::type_identity<T246Settings>);
const json::Record<L480Settings>& json_record(std::type_identity<L480Settings>);
const json::Record<L224Settings>& json_record(std::type_identity<L224Settings>);
const json::Record<Rev7Settings>& json_record(std::type_identity<Rev7Settings>);
const json::Record<P80Settings>& json_record(std::type_identity<P80Settings>);
const json::Record<Mv4Settings>& json_record(std::type_identity<Mv4Settings>);
const json::Record<LayerParams>& json_record(std::type_identity<LayerParams>);
const json::Record<ChannelStrip>& json_record(std::type_identity<ChannelStrip>);
const json::Record<GlobalParams>& json_record(std::type_identity<GlobalParams>);
const json::Record<Preset>& json_record(std::type_identity<Preset>);

// A record as a JSON object value: members sorted by key, floats widened to
// doubles of identical value, enumerations by their written names.
json::Value to_value(const L224Settings& s);
json::Value to_value(const L480Settings& s);
json::Value to_value(const Rev7Settings& s);
json::Value to_value(const P80Settings& s);

// The text of an enumeration value as the document writes it.
std::string_view json_name(LayerKind v);
std::string_view json_name(ReverbType v);
std::string_view json_name(Rev7Mode v);
std::string_view json_name(L480Family v);

}  // namespace caverla
