#include "host/device/hinf_device_data.h"

#include <string>
#include <unordered_map>

namespace {

std::unordered_map<int, HINF_DEVICE_DATA_FILLER>& fillers() {
  static std::unordered_map<int, HINF_DEVICE_DATA_FILLER> table;
  return table;
}

int g_live_count = 0;

}  // namespace

const char* hinf_get_debug_string(HINF_CLUSTER_TYPE_ENUM type) {
  switch (type) {
    case HINF_CLUSTER_TYPE_NONE:
      return "HINF_CLUSTER_TYPE_NONE";
    case HINF_CLUSTER_TYPE_CDR_PLL:
      return "HSSI_CDR_PLL_CLUSTER";
    case HINF_CLUSTER_TYPE_RX_CHANNEL:
      return "HSSI_RX_CHANNEL_CLUSTER";
    case HINF_CLUSTER_TYPE_TX_CHANNEL:
      return "HSSI_TX_CHANNEL_CLUSTER";
    case HINF_CLUSTER_TYPE_DUPLEX_CHANNEL:
      return "HSSI_DUPLEX_CHANNEL_CLUSTER";
    default:
      break;
  }
  static std::unordered_map<int, std::string> others;
  auto [it, inserted] = others.try_emplace(type);
  if (inserted) it->second = "HINF_CLUSTER_TYPE_" + std::to_string(static_cast<int>(type));
  return it->second.c_str();
}

HINF_DEVICE_DATA* hinf_device_data_create(DEV_FAMILY_ENUM base_family, DEV_FAMILY_ENUM user_family) {
  auto* data = new HINF_DEVICE_DATA(base_family, user_family);
  ++g_live_count;
  auto it = fillers().find(base_family);
  if (it != fillers().end()) it->second(data);
  return data;
}

void hinf_device_data_destroy(HINF_DEVICE_DATA* data) {
  if (data == nullptr) return;
  --g_live_count;
  delete data;
}

void hinf_register_device_data_filler(DEV_FAMILY_ENUM base_family, HINF_DEVICE_DATA_FILLER filler) {
  fillers()[base_family] = filler;
}

int hinf_device_data_live_count() { return g_live_count; }
