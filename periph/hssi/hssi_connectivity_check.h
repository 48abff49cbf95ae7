// Connectivity check of the transceiver atoms against the device, before placement: every output
// of a transceiver atom must reach the input it drives, through the transceiver routing (port
// rotation counted) or the core routing, and every input driven from outside the transceivers
// must be reachable from its driver. What cannot be realised is an error naming the ports,
// elements and atoms, with the ports the device would accept under it. The family variants switch
// rules on and off; the RW variant adds the FXMM interface, I/O input buffer and test-atom rules.
// A variant is made on the stack and run once.
#pragma once

#include <string>

#include "host/device/hinf_device_data.h"
#include "host/netlist/cdb.h"

class CUT_MSGR;
class HSSI_DEVICE_INFO;
class MSG_POST;

// How one fan-out connection can be realised.
enum HSSI_CONNECTION_ROUTE_ENUM : int {
  HSSI_CONNECTION_ROUTE_NONE = 0,          // no route: an error
  HSSI_CONNECTION_ROUTE_DIRECT = 1,        // the device routes the output to the input
  HSSI_CONNECTION_ROUTE_NO_ROUTE_INFO = 2,  // the device model lacks route information for a port
  HSSI_CONNECTION_ROUTE_THRU_PLD = 3,      // only through the core routing
};

class HSSI_CONNECTIVITY_CHECK {
 public:
  virtual ~HSSI_CONNECTIVITY_CHECK() = default;

  // True when the variant's enabling option is off or there is no netlist; otherwise the walk's
  // answer (true when it counted no error).
  virtual bool run() = 0;
  // The walk over every atom of the netlist; posts what it found at its end.
  bool check_hssi_connectivity();

  // The family's rules.
  virtual bool check_hssi_atom(CUT_MSGR* msgr, CDB_ATOM_NODE* atom) = 0;
  virtual bool is_io_buffer_atom_check_enabled(CDB_ATOM_NODE* atom) = 0;
  virtual bool check_io_buffer_atom(CUT_MSGR* msgr, CDB_ATOM_NODE* atom) = 0;
  virtual bool is_te_test_atom_check_enabled(CDB_ATOM_NODE* atom) = 0;
  virtual bool check_te_test_atom_fanout(CUT_MSGR* msgr, CDB_ATOM_NODE* src_atom, DB_OUTPUT_PORT_TYPE oport, uint16_t oindex,
                                         CDB_ATOM_NODE* dst_atom, DB_INPUT_PORT_TYPE iport, uint16_t iindex) = 0;
  virtual bool check_te_test_atom_fanin(CUT_MSGR* msgr, CDB_ATOM_NODE* driver_atom, DB_OUTPUT_PORT_TYPE oport, uint16_t oindex,
                                        CDB_ATOM_NODE* test_atom, DB_INPUT_PORT_TYPE iport, uint16_t iindex) = 0;
  virtual bool skip_check_to_hssi() = 0;
  virtual bool is_element_pair_checked(DEV_ELEMENT_ENUM src, DEV_ELEMENT_ENUM dst) = 0;
  virtual bool skip_destination_port(DEV_ELEMENT_ENUM element, DB_INPUT_PORT_TYPE iport) = 0;
  virtual bool skip_connection(DEV_ELEMENT_ENUM src, DB_OUTPUT_PORT_TYPE oport, DEV_ELEMENT_ENUM dst, DB_INPUT_PORT_TYPE iport) = 0;
  virtual bool skip_destination_type(DEV_ELEMENT_ENUM element) = 0;
  virtual bool skip_source_type(DEV_ELEMENT_ENUM element) = 0;
  virtual bool use_pld_connection_table() = 0;

  // The steps of the walk.
  HSSI_CONNECTION_ROUTE_ENUM classify_fanout_route(const HINF_ELEMENT_OPORT_INFO& oport, const HINF_ELEMENT_IPORT_INFO& iport, bool to_core) const;
  bool is_fanin_routable(const HINF_ELEMENT_OPORT_INFO& oport, const HINF_ELEMENT_IPORT_INFO& iport) const;
  bool skip_fanout_connection(DEV_ELEMENT_ENUM src, DB_OUTPUT_PORT_TYPE oport, DEV_ELEMENT_ENUM dst, DB_INPUT_PORT_TYPE iport);
  bool skip_fanin_connection(DEV_ELEMENT_ENUM driver, DB_OUTPUT_PORT_TYPE oport, DEV_ELEMENT_ENUM element, DB_INPUT_PORT_TYPE iport,
                             CDB_ATOM_ITERM_GLOBAL_TYPE_ENUM global);
  // The element of an atom; a test atom may name the element it stands for.
  static DEV_ELEMENT_ENUM get_effective_element(const CDB_ATOM_NODE* atom);

  // The RW rules, shared by the variants that switch them on.
  bool check_fxmm_interface_atom(CUT_MSGR* msgr, CDB_ATOM_NODE* atom);
  bool check_io_buffer_atom_rule(CUT_MSGR* msgr, CDB_ATOM_NODE* atom);
  bool check_te_test_atom_fanout_rule(CUT_MSGR* msgr, CDB_ATOM_NODE* src_atom, DB_OUTPUT_PORT_TYPE oport, uint16_t oindex,
                                      CDB_ATOM_NODE* dst_atom, DB_INPUT_PORT_TYPE iport, uint16_t iindex);
  bool check_te_test_atom_fanin_rule(CUT_MSGR* msgr, CDB_ATOM_NODE* driver_atom, DB_OUTPUT_PORT_TYPE oport, uint16_t oindex,
                                     CDB_ATOM_NODE* test_atom, DB_INPUT_PORT_TYPE iport, uint16_t iindex);

 protected:
  HSSI_CONNECTIVITY_CHECK(HINF_DEVICE_DATA* device_data, HSSI_DEVICE_INFO* device_info, CDB_ATOM_NETLIST* netlist, bool use_oport_rotation)
      : m_device_data(device_data), m_device_info(device_info), m_netlist(netlist), m_use_oport_rotation(use_oport_rotation) {}

  void report_fanout_warning(CUT_MSGR* msgr, HSSI_CONNECTION_ROUTE_ENUM route, CDB_ATOM_NODE* src_atom, DB_OUTPUT_PORT_TYPE oport, uint16_t oindex,
                             CDB_ATOM_NODE* dst_atom, DB_INPUT_PORT_TYPE iport, uint16_t iindex);
  void report_fanout_error(CUT_MSGR* msgr, bool to_core, bool pin_form, CDB_ATOM_NODE* src_atom, DB_OUTPUT_PORT_TYPE oport, uint16_t oindex,
                           CDB_ATOM_NODE* dst_atom, DB_INPUT_PORT_TYPE iport, uint16_t iindex);
  void report_fanin_error(CUT_MSGR* msgr, bool pin_form, CDB_ATOM_NODE* driver_atom, DB_OUTPUT_PORT_TYPE oport, uint16_t oindex,
                          CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE iport, uint16_t iindex);
  void report_hip_and_pin_connectivity(CUT_MSGR* msgr, CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE iport, DEV_ELEMENT_ENUM driver_element);
  // Puts under `msg` the HDL names of both ports and the ports that the device would accept.
  void add_port_connection_details(MSG_POST* msg, CDB_ATOM_NODE* src_atom, DB_OUTPUT_PORT_TYPE oport, uint16_t oindex, CDB_ATOM_NODE* dst_atom,
                                   DB_INPUT_PORT_TYPE iport, uint16_t iindex);

  HINF_DEVICE_DATA* m_device_data;
  HSSI_DEVICE_INFO* m_device_info;
  CDB_ATOM_NETLIST* m_netlist;
  bool m_use_oport_rotation;
};

class HSSI_CONNECTIVITY_CHECK_TV : public HSSI_CONNECTIVITY_CHECK {
 public:
  HSSI_CONNECTIVITY_CHECK_TV(HINF_DEVICE_DATA* device_data, HSSI_DEVICE_INFO* device_info, CDB_ATOM_NETLIST* netlist)
      : HSSI_CONNECTIVITY_CHECK(device_data, device_info, netlist, false) {}

  bool run() override;
  bool check_hssi_atom(CUT_MSGR*, CDB_ATOM_NODE*) override { return true; }
  bool is_io_buffer_atom_check_enabled(CDB_ATOM_NODE*) override { return false; }
  bool check_io_buffer_atom(CUT_MSGR*, CDB_ATOM_NODE*) override { return true; }
  bool is_te_test_atom_check_enabled(CDB_ATOM_NODE*) override { return false; }
  bool check_te_test_atom_fanout(CUT_MSGR*, CDB_ATOM_NODE*, DB_OUTPUT_PORT_TYPE, uint16_t, CDB_ATOM_NODE*, DB_INPUT_PORT_TYPE, uint16_t) override {
    return true;
  }
  bool check_te_test_atom_fanin(CUT_MSGR*, CDB_ATOM_NODE*, DB_OUTPUT_PORT_TYPE, uint16_t, CDB_ATOM_NODE*, DB_INPUT_PORT_TYPE, uint16_t) override {
    return true;
  }
  bool skip_check_to_hssi() override;
  bool is_element_pair_checked(DEV_ELEMENT_ENUM, DEV_ELEMENT_ENUM) override { return true; }
  bool skip_destination_port(DEV_ELEMENT_ENUM, DB_INPUT_PORT_TYPE) override { return false; }
  bool skip_connection(DEV_ELEMENT_ENUM, DB_OUTPUT_PORT_TYPE, DEV_ELEMENT_ENUM, DB_INPUT_PORT_TYPE) override { return false; }
  bool skip_destination_type(DEV_ELEMENT_ENUM element) override { return element == DEV_ELEMENT_IO_OUTPUT_BUFFER; }
  bool skip_source_type(DEV_ELEMENT_ENUM element) override { return element == DEV_ELEMENT_IO_INPUT_BUFFER; }
  bool use_pld_connection_table() override { return true; }
};

class HSSI_CONNECTIVITY_CHECK_RW : public HSSI_CONNECTIVITY_CHECK {
 public:
  HSSI_CONNECTIVITY_CHECK_RW(HINF_DEVICE_DATA* device_data, HSSI_DEVICE_INFO* device_info, CDB_ATOM_NETLIST* netlist)
      : HSSI_CONNECTIVITY_CHECK(device_data, device_info, netlist, true) {}

  bool run() override;
  bool check_hssi_atom(CUT_MSGR* msgr, CDB_ATOM_NODE* atom) override;
  bool is_io_buffer_atom_check_enabled(CDB_ATOM_NODE* atom) override;
  bool check_io_buffer_atom(CUT_MSGR* msgr, CDB_ATOM_NODE* atom) override { return check_io_buffer_atom_rule(msgr, atom); }
  bool is_te_test_atom_check_enabled(CDB_ATOM_NODE* atom) override;
  bool check_te_test_atom_fanout(CUT_MSGR* msgr, CDB_ATOM_NODE* src_atom, DB_OUTPUT_PORT_TYPE oport, uint16_t oindex, CDB_ATOM_NODE* dst_atom,
                                 DB_INPUT_PORT_TYPE iport, uint16_t iindex) override {
    return check_te_test_atom_fanout_rule(msgr, src_atom, oport, oindex, dst_atom, iport, iindex);
  }
  bool check_te_test_atom_fanin(CUT_MSGR* msgr, CDB_ATOM_NODE* driver_atom, DB_OUTPUT_PORT_TYPE oport, uint16_t oindex, CDB_ATOM_NODE* test_atom,
                                DB_INPUT_PORT_TYPE iport, uint16_t iindex) override {
    return check_te_test_atom_fanin_rule(msgr, driver_atom, oport, oindex, test_atom, iport, iindex);
  }
  bool skip_check_to_hssi() override { return false; }
  bool is_element_pair_checked(DEV_ELEMENT_ENUM src, DEV_ELEMENT_ENUM dst) override { return !(src == 1851 && dst == 1947); }
  bool skip_destination_port(DEV_ELEMENT_ENUM, DB_INPUT_PORT_TYPE) override { return false; }
  bool skip_connection(DEV_ELEMENT_ENUM, DB_OUTPUT_PORT_TYPE, DEV_ELEMENT_ENUM, DB_INPUT_PORT_TYPE) override { return false; }
  bool skip_destination_type(DEV_ELEMENT_ENUM element) override { return element == DEV_ELEMENT_TEST_ATOM; }
  bool skip_source_type(DEV_ELEMENT_ENUM element) override { return element == DEV_ELEMENT_TEST_ATOM; }
  bool use_pld_connection_table() override { return false; }
};
