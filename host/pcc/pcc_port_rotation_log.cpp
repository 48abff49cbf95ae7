/*
 * Keeps two program-wide lists, one of port moves and one of bus bit moves; callers append copies
 * and read the lists by reference, and one call empties both, so whoever needs the entries must
 * read them before that.
 */
#include "host/pcc/pcc_port_rotation_log.h"

#include <utility>

namespace {

std::vector<PCC_PORT_ROTATION>& log() {
  static std::vector<PCC_PORT_ROTATION> rotations;
  return rotations;
}

std::vector<PCC_FXMM_BIT_MOVE>& fxmm_log() {
  static std::vector<PCC_FXMM_BIT_MOVE> moves;
  return moves;
}

}  // namespace

void pcc_record_port_rotation(PCC_PORT_ROTATION rotation) { log().push_back(std::move(rotation)); }
const std::vector<PCC_PORT_ROTATION>& pcc_port_rotations() { return log(); }
void pcc_clear_port_rotations() {
  log().clear();
  fxmm_log().clear();
}
void pcc_record_fxmm_bit_move(PCC_FXMM_BIT_MOVE move) { fxmm_log().push_back(std::move(move)); }
const std::vector<PCC_FXMM_BIT_MOVE>& pcc_fxmm_bit_moves() { return fxmm_log(); }
