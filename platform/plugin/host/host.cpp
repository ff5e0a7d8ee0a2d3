#include "platform/plugin/host/host.h"

#include "platform/plugin/host/host_internal.h"

namespace tramsel::platform::plugin::host {

std::unique_ptr<HostedPlugin> HostedPlugin::load(const std::string& path, HostApi api, std::string& error) {
  return api == HostApi::Clap ? load_clap(path, error) : load_vst3(path, error);
}

}  // namespace tramsel::platform::plugin::host
