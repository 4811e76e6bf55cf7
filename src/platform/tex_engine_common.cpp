/*
 * Holds the one out-of-line definition of the abstract FileOpener: its defaulted virtual
 * destructor.
 */
#include "platform/tex_engine.h"

namespace tex_base {

FileOpener::~FileOpener() = default;

}  // namespace tex_base
