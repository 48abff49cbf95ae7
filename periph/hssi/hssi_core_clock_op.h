// HSSI_CORE_CLOCK_OP: before placement, decides which transceiver clock outputs are promoted to
// the core's clock networks and which transceiver inputs must not take a promoted clock. Two
// strategies carry the decisions out: one sets the global type of input terms itself, the other
// hands promotion rules to the core-clock module.
//
// HSSI_NETLIST_WALK: the walk over a netlist that every pre-placement netlist operation uses; it
// replaces a black box with a non-empty child netlist by the atoms of that netlist.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "host/device/hinf_device_data.h"
#include "host/netlist/cdb.h"
#include "periph/hssi/hssi_device_info.h"

class HSSI_NETLIST_WALK {
 public:
  explicit HSSI_NETLIST_WALK(const CDB_ATOM_NETLIST* netlist);
  // The next atom, or null after the last. Atoms of kind CDB_ATOM_KIND_TOP_ONLY are visited only
  // in the netlist the walk started from; a black box whose child netlist has no atom is visited
  // itself. Atoms appended to a netlist before the walk reaches its end are visited too.
  CDB_ATOM_NODE* next();

 private:
  struct POSITION {
    const CDB_ATOM_NETLIST* netlist = nullptr;
    std::size_t it = 0;
  };
  bool at_end() const { return m_current.it >= m_current.netlist->raw_node_list().size(); }

  const CDB_ATOM_NETLIST* m_top;
  POSITION m_current;
  std::vector<POSITION> m_stack;
};

// Calls `visit` for every atom of the walk, in order.
template <class F>
void hssi_for_each_atom(const CDB_ATOM_NETLIST* netlist, F&& visit) {
  HSSI_NETLIST_WALK walk(netlist);
  for (CDB_ATOM_NODE* atom = walk.next(); atom != nullptr; atom = walk.next()) visit(atom);
}

// The output-port type of a port symbol.
DB_OUTPUT_PORT_TYPE hssi_get_output_port_type(ZSYM_SCOPED_SYMBOL symbol);

// Promotion strategy. The base class is never made itself: it promotes nothing.
class HSSI_CORE_CLOCK_PROMOTE_IF {
 public:
  virtual ~HSSI_CORE_CLOCK_PROMOTE_IF();
  // After the fan-out of a clock output was handled.
  virtual void add_promotion_rule(const CDB_ATOM_OTERM* oterm, bool driven_by_core, const HINF_AUTO_PROMOTED_CLOCK_OPORT_INFO* record,
                                  int priority);
  // One fan-out term of a clock output; true when the term takes the clock from the core.
  virtual bool promote_clock_iterm(CDB_ATOM_ITERM* iterm, bool candidate, bool direct, bool driven_by_core);
  // Transceiver inputs that no core clock network reaches.
  virtual void promote_clock_iterms(const std::vector<CDB_ATOM_ITERM*>& iterms);

 protected:
  HSSI_CORE_CLOCK_PROMOTE_IF() = default;
};

// Sets the terms' global types itself: 2 for a direct transceiver destination, 1 for a term that
// takes the clock through the core.
class HSSI_CORE_CLOCK_PROMOTE_IF_ATOM : public HSSI_CORE_CLOCK_PROMOTE_IF {
 public:
  bool promote_clock_iterm(CDB_ATOM_ITERM* iterm, bool candidate, bool direct, bool driven_by_core) override;
  void promote_clock_iterms(const std::vector<CDB_ATOM_ITERM*>& iterms) override;
};

// Hands the decisions to the core-clock module as promotion rules.
class HSSI_CORE_CLOCK_PROMOTE_IF_CCLK : public HSSI_CORE_CLOCK_PROMOTE_IF {
 public:
  explicit HSSI_CORE_CLOCK_PROMOTE_IF_CCLK(bool use_priority) : m_use_priority(use_priority) {}
  void add_promotion_rule(const CDB_ATOM_OTERM* oterm, bool driven_by_core, const HINF_AUTO_PROMOTED_CLOCK_OPORT_INFO* record,
                          int priority) override;
  bool promote_clock_iterm(CDB_ATOM_ITERM* iterm, bool candidate, bool direct, bool driven_by_core) override;
  void promote_clock_iterms(const std::vector<CDB_ATOM_ITERM*>& iterms) override;

 private:
  bool m_use_priority;
};

class HSSI_CORE_CLOCK_OP {
 public:
  // With `allow_cclk` (and the option "hssi_enable_core_clock_promote_if_cclk", default on) the
  // rules go to the core-clock module, otherwise the terms are changed directly.
  HSSI_CORE_CLOCK_OP(HINF_DEVICE_DATA* device_data, HSSI_DEVICE_INFO* device_info, CDB_ATOM_NETLIST* netlist, bool allow_cclk);
  ~HSSI_CORE_CLOCK_OP();
  HSSI_CORE_CLOCK_OP(const HSSI_CORE_CLOCK_OP&) = delete;
  HSSI_CORE_CLOCK_OP& operator=(const HSSI_CORE_CLOCK_OP&) = delete;

  // Always true.
  bool work();

  bool uses_cclk() const { return m_use_cclk; }
  bool uses_priority() const { return m_use_priority; }

 private:
  using PORT_SET = std::set<HINF_ELEMENT_IPORT_INFO>;
  using OUTPUTS = std::map<DEV_ELEMENT_ENUM, std::vector<HINF_ELEMENT_OPORT_INFO>>;

  // The input ports that an element output (and the outputs it may rotate with) reaches, with
  // their rotated equivalents; computed once per output and work().
  const PORT_SET& collect_rotated_destinations(const HINF_ELEMENT_OPORT_INFO& oport);
  // Handles one clock output of an atom; true when some fan-out term takes the clock from the
  // core or is the core clock buffer's clock input.
  bool handle_clock_output(CDB_ATOM_NODE* atom, const HINF_ELEMENT_OPORT_INFO& oport, bool auto_promoted);
  void handle_atoms(const OUTPUTS& outputs, bool auto_promoted);

  HINF_DEVICE_DATA* m_device_data;
  HSSI_DEVICE_INFO* m_device_info;
  CDB_ATOM_NETLIST* m_netlist;
  HSSI_CORE_CLOCK_PROMOTE_IF* m_strategy = nullptr;
  bool m_use_cclk;
  bool m_use_priority;
  std::map<HINF_ELEMENT_OPORT_INFO, PORT_SET> m_destinations;
};
