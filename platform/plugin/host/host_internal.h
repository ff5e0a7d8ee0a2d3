// The two interface sides of the offline host.
#pragma once

#include <memory>
#include <string>

#include "platform/plugin/host/host.h"

namespace tramsel::platform::plugin::host {

std::unique_ptr<HostedPlugin> load_clap(const std::string& path, std::string& error);
std::unique_ptr<HostedPlugin> load_vst3(const std::string& path, std::string& error);

}  // namespace tramsel::platform::plugin::host
