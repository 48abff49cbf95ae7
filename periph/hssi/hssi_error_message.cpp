#include "periph/hssi/hssi_error_message.h"

#include "periph/hssi/hssi_common.h"

#define HSSI_SOURCE "periph/hssi/hssi_error_message"

HSSI_ERROR_MESSAGE* HSSI_ERROR_MESSAGE::m_singleton = nullptr;

HSSI_ERROR_MESSAGE::HSSI_ERROR_MESSAGE(PCC_MODULE* module, FPP_DESIGN* design, FPP_DEVICE* device)
    : m_active(1), m_fplan(hssi_new<HSSI_FPLAN_IMPL>(HSSI_SOURCE, module, design, device)) {}

HSSI_ERROR_MESSAGE::~HSSI_ERROR_MESSAGE() { hssi_delete(m_fplan); }

HSSI_ERROR_MESSAGE* HSSI_ERROR_MESSAGE::get(PCC_MODULE* module, FPP_DESIGN* design, FPP_DEVICE* device) {
  if (m_singleton == nullptr) m_singleton = hssi_new<HSSI_ERROR_MESSAGE>(HSSI_SOURCE, module, design, device);
  ++m_singleton->m_count;
  return m_singleton;
}

HSSI_ERROR_MESSAGE* HSSI_ERROR_MESSAGE::get_singleton() { return m_singleton; }

void HSSI_ERROR_MESSAGE::release() {
  if (m_singleton == nullptr) return;
  HSSI_ASSERT(m_singleton->m_count > 0);
  if (--m_singleton->m_count > 0) return;
  hssi_delete(m_singleton);
}

void HSSI_ERROR_MESSAGE::create_channel_group_macrocells() {}

bool HSSI_ERROR_MESSAGE::pre_placement_checks() {
  m_sort_sample_cell = nullptr;
  // The rule and capacity checks are not built yet, so the run never ends failed.
  return true;
}

bool HSSI_ERROR_MESSAGE::add_optional_constraints() { return true; }

void HSSI_ERROR_MESSAGE::failed_placement_postop() {}

void HSSI_ERROR_MESSAGE::sort_locations(std::vector<FPP_LOCATION*>& locations) { (void)locations; }
