// A hand-made device and a fake module for the placer's and the verifier's tests.
//
// The device: channel locations CH0..CH<n-1> (type CH), each holding two lanes (type LANE) and a
// shared clock location (type CLK). Each channel has an output node (port O) and an input node
// (port I); wire node Wi leads from CHi.O to CH(i+1 mod n).I.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/fpp/fpp_placer.h"
#include "host/fpp/fpp_verifier.h"
#include "host/msg/msg.h"
#include "host/pcc/pcc_module.h"
#include "host/pcc/pflow_env.h"
#include "tests/support/host_fixture.h"

// Records every placer callback as "op cell [location]" and answers through hooks (host defaults
// when a hook is not set).
class FAKE_PLACER_MODULE : public PCC_MODULE {
 public:
  const std::string& name() const override { return m_name; }

  // The value logged is the incoming one, since the hook that may change `flexibility` through the
  // reference runs only afterwards.
  void adjust_flexibility(FPP_CELL* cell, int& flexibility) override {
    calls.push_back("adjust_flexibility " + cell->name() + " " + std::to_string(flexibility));
    if (on_flexibility) on_flexibility(cell, flexibility);
  }
  // With no hook the answer is nullptr, so no suggestion is picked here. The log keeps the order
  // of `suggested`: cells a and b after c give "next_cell_to_place c [a b]", and an empty list
  // gives "[]".
  FPP_CELL* next_cell_to_place(FPP_CELL* placed, const std::vector<FPP_CELL*>& suggested) override {
    std::string s = "next_cell_to_place " + placed->name() + " [";
    for (std::size_t i = 0; i < suggested.size(); ++i) s += (i ? " " : "") + suggested[i]->name();
    calls.push_back(s + "]");
    return on_next ? on_next(placed, suggested) : nullptr;
  }
  // The candidates are logged in the order the placer passed them, before `on_sort` can reorder or
  // edit the vector in place.
  void sort_locations(FPP_CELL* sample, std::vector<FPP_LOCATION*>& candidates) override {
    std::string s = "sort_locations " + sample->name() + " [";
    for (std::size_t i = 0; i < candidates.size(); ++i) s += (i ? " " : "") + std::string(candidates[i]->name());
    calls.push_back(s + "]");
    if (on_sort) on_sort(sample, candidates);
  }
  // The hook is not given `cost`, so when it answers, `*cost` stays as the caller left it; only
  // the base class call receives the pointer.
  bool can_likely_place(FPP_CELL* cell, FPP_LOCATION* location, int* cost, MSG_POST** message) override {
    calls.push_back("can_likely_place " + cell->name() + " " + std::string(location->name()));
    return on_can_likely_place ? on_can_likely_place(cell, location, message) : PCC_MODULE::can_likely_place(cell, location, cost, message);
  }
  // A null `from` or `to` is written as "-", so a move of cell c from nowhere to CH0 reads "move c
  // - CH0". There is no hook: the answer is true in every case.
  bool move(FPP_CELL* cell, FPP_LOCATION* from, FPP_LOCATION* to) override {
    calls.push_back("move " + cell->name() + " " + (from ? std::string(from->name()) : "-") + " " + (to ? std::string(to->name()) : "-"));
    return true;
  }
  // Each call adds one entry to both `calls` and `failures`. The failure is copied before the hook
  // runs, so a test can inspect its fields after the placer has returned.
  void user_error(const FPP_FAILED_CONSTRAINT& failure, FPP_MSG_OVERRIDE& override) override {
    calls.push_back("user_error " + std::to_string(failure.kind) + " " + std::to_string(failure.detail));
    failures.push_back(failure);
    if (on_user_error) on_user_error(failure, override);
  }
  // The hook sees only the cell. When it is set, `port` is ignored and `*handled` is not written.
  MSG_POST* user_error_port_signal(FPP_CELL* cell, int port, bool* handled) override {
    calls.push_back("user_error_port_signal " + cell->name());
    return on_port_signal ? on_port_signal(cell) : PCC_MODULE::user_error_port_signal(cell, port, handled);
  }

  // The calls whose names start with `op`.
  std::vector<std::string> calls_of(const std::string& op) const {
    std::vector<std::string> out;
    for (const std::string& c : calls) {
      // The trailing space is part of the match, so "user_error" does not also pick up
      // "user_error_port_signal" entries.
      if (c.compare(0, op.size() + 1, op + " ") == 0) out.push_back(c);
    }
    return out;
  }

  std::string m_name = "FAKE_PLACER_MODULE";
  std::vector<std::string> calls;
  std::vector<FPP_FAILED_CONSTRAINT> failures;
  std::function<void(FPP_CELL*, int&)> on_flexibility;
  std::function<FPP_CELL*(FPP_CELL*, const std::vector<FPP_CELL*>&)> on_next;
  std::function<void(FPP_CELL*, std::vector<FPP_LOCATION*>&)> on_sort;
  std::function<bool(FPP_CELL*, FPP_LOCATION*, MSG_POST**)> on_can_likely_place;
  std::function<void(const FPP_FAILED_CONSTRAINT&, FPP_MSG_OVERRIDE&)> on_user_error;
  std::function<MSG_POST*(FPP_CELL*)> on_port_signal;
};

// A test usually builds the device with make_channels(), adds cells with cell() or channel(), sets
// hooks on `module`, runs place(), and then checks violations() and the recorded calls.
class PlacerTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // The shared environment is reset before the module is constructed, so the module starts from
    // the reset state.
    PFLOW_ENV::get()->reset();
    module = std::make_unique<FAKE_PLACER_MODULE>();
    verifier = FPP_PLACEMENT_VERIFIER();
    channels.clear();
    outs.clear();
    ins.clear();
    wires.clear();
  }
  void TearDown() override {
    // The module is destroyed while the base fixture is still set up. After this, device() and
    // design() must not be called, as both dereference `module`.
    module.reset();
    HostTest::TearDown();
  }

  FPP_DEVICE* device() const { return module->get_fpp_device(); }
  FPP_DESIGN* design() const { return module->get_fpp_design(); }

  // Makes `n` channels (see the file's comment), at x = 0..n-1.
  void make_channels(int n) {
    for (int i = 0; i < n; ++i) {
      FPP_LOCATION* ch = device()->create_location(CH, "CH" + std::to_string(i));
      // The channel, its lane 0 and its clock location all share (i, 0, 0); lane 1 is at (i, 1,
      // 0).
      ch->set_exact_coordinate(i, 0, 0);
      for (int j = 0; j < 2; ++j) {
        FPP_LOCATION* lane = device()->create_location(LANE, "CH" + std::to_string(i) + ".LANE" + std::to_string(j));
        lane->set_exact_coordinate(i, j, 0);
        ch->add_child(lane);
      }
      FPP_LOCATION* clk = device()->create_location(CLK, "CH" + std::to_string(i) + ".CLK");
      clk->set_exact_coordinate(i, 0, 0);
      ch->add_child(clk);
      channels.push_back(ch);
      outs.push_back(device()->create_rr_node(ch, O));
      ins.push_back(device()->create_rr_node(ch, I));
    }
    // A second loop is needed because wire i ends at the input of the next channel, which must
    // already exist. With n = 3, W2 leads from CH2.O back to CH0.I; with n = 1, W0 loops to CH0.I.
    // Indexing starts at 0, so call make_channels() once per test.
    for (int i = 0; i < n; ++i) {
      // A wire node gets no location and no port, so it is named by hand; node_names() falls back
      // on that name.
      FPP_RR_NODE* w = device()->create_rr_node(nullptr, FPP_NULL);
      w->set_name("W" + std::to_string(i));
      wires.push_back(w);
      device()->connect(outs[i], w);
      device()->connect(w, ins[(i + 1) % n]);
    }
  }
  FPP_CELL* cell(FPP_SYMBOL type, const std::string& name, FPP_CELL* parent = nullptr) {
    FPP_CELL* c = design()->create_cell(type, name);
    if (parent != nullptr) parent->add_child(c);
    return c;
  }
  // A channel cluster with two lane cells.
  FPP_CELL* channel(const std::string& name) {
    FPP_CELL* c = cell(CH, name);
    cell(LANE, name + ".a", c);
    cell(LANE, name + ".b", c);
    return c;
  }
  bool place(FPP_PLACE_RESULT* result = nullptr) {
    // Must come before the placer runs, so that the verifier records the design as the test set it
    // up and not the placer's result.
    verifier.record_fixed(*design());
    return fpp_place_design(module.get(), result);
  }
  // The verifier's report of the placement ("" when it is legal).
  std::string violations() const { return fpp_format_violations(verifier.verify(*device(), *design())); }
  static std::vector<std::string> node_names(const std::vector<FPP_RR_NODE*>& route) {
    std::vector<std::string> out;
    // A node with a location prints as location and port, any other by its own name. The route
    // from CH0 to CH1 becomes "CH0.O", "W0", "CH1.I".
    for (const FPP_RR_NODE* n : route) out.push_back(n->location() ? std::string(n->location()->name()) + "." + n->port().text() : n->name());
    return out;
  }
  static std::vector<uint32_t> ids(const std::vector<MSG_RECORD>& log) {
    std::vector<uint32_t> out;
    for (const MSG_RECORD& r : log) out.push_back(r.id);
    return out;
  }

  std::unique_ptr<FAKE_PLACER_MODULE> module;
  FPP_PLACEMENT_VERIFIER verifier;
  FPP_SYMBOL CH = FPP_SYMBOL::use("CH"), LANE = FPP_SYMBOL::use("LANE"), CLK = FPP_SYMBOL::use("CLK");
  FPP_SYMBOL O = FPP_SYMBOL::use("O"), I = FPP_SYMBOL::use("I");
  // Non-owning pointers. After one make_channels() call, index i in these vectors belongs to CHi,
  // and wires[i] is Wi.
  std::vector<FPP_LOCATION*> channels;
  std::vector<FPP_RR_NODE*> outs, ins, wires;
};
