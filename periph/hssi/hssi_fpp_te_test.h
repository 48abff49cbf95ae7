// HSSI_FPP_TE_TEST: the RW placement feature for test atoms. A test atom can only go to a test
// site built for its IP type: create_device gives every test site the constant resource
// (HSSI_TE_TEST_ATOM_IP_TYPE, its IP type), create_design gives every test cell the requirement of
// its atom's IP type. Both texts are lower-cased, so the match ignores case.
#pragma once

#include "host/fpp/fpp_symbol.h"
#include "periph/hssi/hssi_fpp_feature.h"

class HSSI_FPP_TE_TEST : public HSSI_FPP_FEATURE {
 public:
  HSSI_FPP_TE_TEST();

  // Test sites whose die text (string item 15) reads get the resource; without die information
  // nothing is added. Always true.
  bool create_device() override;
  // Test cells whose atom's IP type (string parameter 50) reads get the requirement. Always true.
  bool create_design() override;

 private:
  FPP_SYMBOL m_test_ip_type_symbol;
};
