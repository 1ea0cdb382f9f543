#pragma once

/// The one header a host needs: every public class and free function of the kernel.

#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_string.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/kl_api.h>
#include <kelvane/platform/kl_random.h>
