/*
 * Holds two process-wide environments, each built on first use; reset restores defaults in place,
 * so pointers to them stay valid.
 */
#include "host/pcc/pcc_env.h"

#include "host/pcc/pflow_env.h"

PCC_ENV* PCC_ENV::get() {
  static PCC_ENV env;
  return &env;
}

void PCC_ENV::reset() {
  m_enable_all_elements = false;
  m_context.set_name("");
  m_fpp_design = nullptr;
  m_fpp_device = nullptr;
}

PFLOW_ENV* PFLOW_ENV::get() {
  static PFLOW_ENV env;
  return &env;
}

void PFLOW_ENV::reset() { *this = PFLOW_ENV(); }
