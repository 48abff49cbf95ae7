// HSSI_RW_FPP_RJ: the RW placement feature for RJ channels. RW devices have two channel kinds:
// the standard RM channel and the faster RJ channel, which only some package pins carry. The
// feature models three rules for the placer:
// 1. An RJ channel sits on a channel whose pad is RJ-capable (a pin resource and requirement).
// 2. A duplex channel and its two halves carry one channel type (one option resource, RM or RJ,
//    shared by the duplex location and its halves; a channel-type requirement on every channel
//    cell once the design has an RJ channel).
// 3. A triplet (three neighbouring channels of a tile) that holds an RJ-capable channel may use
//    two channels when any of them is RJ, three when "rw_hssi_rj_can_use_all_channel" is on:
//    can_likely_place refuses a move that breaks this, with an error and a line per channel.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "host/device/dev_element.h"
#include "host/fpp/fpp_symbol.h"
#include "periph/hssi/hssi_fpp_feature.h"
#include "periph/hssi/hssi_static_init.h"

class CUT_MSGR;
class FPP_CELL;

class HSSI_RW_FPP_RJ : public HSSI_FPP_FEATURE {
 public:
  // A triplet: up to three (receive location, transmit location) pairs; either may be null.
  using PAIR = std::pair<FPP_LOCATION*, FPP_LOCATION*>;
  using TRIPLET = std::vector<PAIR>;

  HSSI_RW_FPP_RJ();
  ~HSSI_RW_FPP_RJ() override;

  // The channels a triplet with an RJ channel may use: 3 when "rw_hssi_rj_can_use_all_channel"
  // is on, else 2. The option is the one value read at load, which the floorplanner's RJ rule
  // reads too, so the two never disagree.
  static int triplet_channel_limit() { return s_rj_can_use_all_channel ? 3 : 2; }

  // Marks the RJ-capable pads' cluster locations, gives every duplex location and its halves one
  // channel-type option resource, and collects the triplets that hold an RJ-capable channel.
  // Always true.
  bool create_device() override;
  // Requires RJ of the channels whose CDR PLL (parameter 8618) or transmit-side link says so,
  // and then RM of every other channel cell, and registers the channel cells for
  // can_likely_place. A duplex channel with an RJ half requires RJ of both halves: its three
  // locations share one channel-type resource. Always true.
  bool create_design() override;
  // The triplet rule for the cell at the location; a refusal stores the error (with an info line
  // per channel) through `message` when it is given. Allocates nothing on acceptance.
  bool can_likely_place(FPP_CELL* cell, FPP_LOCATION* location, int* cost, MSG_POST** message) override;

  // The rule itself; with a messenger, the explanation of a refusal is left in it (and it is
  // cleared on acceptance).
  bool check_triplet(FPP_CELL* cell, FPP_LOCATION* location, CUT_MSGR* msgr);

  const std::vector<TRIPLET*>& triplets() const { return m_triplets; }
  // The stored triplet of a location, or null.
  const TRIPLET* triplet_of(const FPP_LOCATION* location) const;
  bool has_rj_channels() const { return m_has_rj_channels; }
  FPP_SYMBOL rj_pin_symbol() const { return m_rj_pin_symbol; }

 private:
  void mark_rj_capable_pads();
  void add_channel_type_options();
  void build_triplets();
  // The tile's receive buffers, sorted by position, cut into triplets.
  void build_tile_triplets(const std::vector<int>& rx_buffers);
  DEV_ELEMENT_ENUM find_rx_buffer_element() const;
  void require_rj_channel(FPP_CELL* cell);
  void require_rm_channel(FPP_SYMBOL cell_type);
  void add_triplet_channel_message(FPP_CELL* cell, FPP_LOCATION* location, CUT_MSGR* msgr);

  std::vector<TRIPLET*> m_triplets;  // owned
  std::map<int, TRIPLET*> m_location_triplet_map;
  bool m_has_rj_channels = false;
  FPP_SYMBOL m_rm_symbol;
  FPP_SYMBOL m_rj_symbol;
  FPP_SYMBOL m_channel_type_symbol;
  FPP_SYMBOL m_rj_pin_symbol;
};
