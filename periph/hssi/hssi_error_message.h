// The floorplanner holder: one process-wide, reference-counted object that owns the floorplan
// model of the transceiver design. The module takes it at the end of create_design and gives it
// back in cleanup_design. The floorplan analysis is not built yet: its checks pass, it adds no
// constraints or macrocells, posts nothing, and leaves the placer's location order as it is.
#pragma once

#include <vector>

#include "host/base/mem.h"

class FPP_CELL;
class FPP_DESIGN;
class FPP_DEVICE;
class FPP_LOCATION;
class PCC_MODULE;

// The floorplan model of one design on one device.
class HSSI_FPLAN_IMPL {
 public:
  HSSI_FPLAN_IMPL(PCC_MODULE* module, FPP_DESIGN* design, FPP_DEVICE* device) : m_module(module), m_design(design), m_device(device) {}
  virtual ~HSSI_FPLAN_IMPL() = default;
  MEM_TRACKED_CLASS_OPERATORS

  PCC_MODULE* module() const { return m_module; }
  FPP_DESIGN* design() const { return m_design; }
  FPP_DEVICE* device() const { return m_device; }

  // The span and data-rate check of the xN-bonded groups (run by the RW bonding feature after
  // placement); not built yet: it posts nothing and passes.
  virtual bool check_xn_bonding() { return true; }

 private:
  PCC_MODULE* m_module;
  FPP_DESIGN* m_design;
  FPP_DEVICE* m_device;
};

class HSSI_ERROR_MESSAGE {
 public:
  // Made and deleted only through get and release.
  HSSI_ERROR_MESSAGE(PCC_MODULE* module, FPP_DESIGN* design, FPP_DEVICE* device);
  virtual ~HSSI_ERROR_MESSAGE();
  HSSI_ERROR_MESSAGE(const HSSI_ERROR_MESSAGE&) = delete;
  HSSI_ERROR_MESSAGE& operator=(const HSSI_ERROR_MESSAGE&) = delete;
  MEM_TRACKED_CLASS_OPERATORS

  // The process-wide holder, made with its floorplan model on the first call; every call takes
  // one reference.
  static HSSI_ERROR_MESSAGE* get(PCC_MODULE* module, FPP_DESIGN* design, FPP_DEVICE* device);
  // The holder, or null; makes nothing.
  static HSSI_ERROR_MESSAGE* get_singleton();
  // Gives one reference back; the last deletes the holder. Nothing when there is none.
  static void release();

  // Groups the design's channel cells into placement macrocells.
  void create_channel_group_macrocells();
  // The floorplanner's checks before placement; false only when its run fails.
  bool pre_placement_checks();
  // The same analysis adding floorplan constraints and guides to the placer design.
  bool add_optional_constraints();
  // Posts what was queued for a failed placement.
  void failed_placement_postop();
  // The cell whose candidate locations the next sort_locations orders.
  void set_sort_sample_cell(FPP_CELL* cell) { m_sort_sample_cell = cell; }
  FPP_CELL* get_sort_sample_cell() const { return m_sort_sample_cell; }
  // Reorders the candidates in place by the floorplan's guide.
  void sort_locations(std::vector<FPP_LOCATION*>& locations);

  HSSI_FPLAN_IMPL* get_fplan() const { return m_fplan; }
  int get_count() const { return m_count; }
  // Set to 1 when the holder is made; sort_locations is asked only while it is non-zero.
  int m_active = 0;

 private:
  static HSSI_ERROR_MESSAGE* m_singleton;
  HSSI_FPLAN_IMPL* m_fplan;  // owned
  int m_count = 0;
  FPP_CELL* m_sort_sample_cell = nullptr;
};
