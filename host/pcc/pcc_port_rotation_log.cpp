#include "host/pcc/pcc_port_rotation_log.h"

#include <utility>

namespace {

std::vector<PCC_PORT_ROTATION>& log() {
  static std::vector<PCC_PORT_ROTATION> rotations;
  return rotations;
}

}  // namespace

void pcc_record_port_rotation(PCC_PORT_ROTATION rotation) { log().push_back(std::move(rotation)); }
const std::vector<PCC_PORT_ROTATION>& pcc_port_rotations() { return log(); }
void pcc_clear_port_rotations() { log().clear(); }
