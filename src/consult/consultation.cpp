#include "consult/consultation.h"

namespace tabula::consult {

shell::NextScreen runConsultation(shell::Context&) { return {shell::ScreenId::kMainMenu}; }

}  // namespace tabula::consult
