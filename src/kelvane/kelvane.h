#pragma once

/// The one header a host needs: every public class and free function of the kernel.

#include <kelvane/kl_api.h>
#include <kelvane/platform/kl_random.h>

#include <kelvane/engine/kl_kma.h>
#include <kelvane/kernel/kl_bitset32.h>
#include <kelvane/kernel/kl_byte_reader.h>
#include <kelvane/kernel/kl_chunk_manipulator.h>
#include <kelvane/kernel/kl_code_profiler.h>
#include <kelvane/kernel/kl_crc32.h>
#include <kelvane/kernel/kl_double_linked_list.h>
#include <kelvane/kernel/kl_exception.h>
#include <kelvane/kernel/kl_hash_table.h>
#include <kelvane/kernel/kl_heap_array.h>
#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_misc.h>
#include <kelvane/kernel/kl_msg_box.h>
#include <kelvane/kernel/kl_object_type.h>
#include <kelvane/kernel/kl_quicksort.h>
#include <kelvane/kernel/kl_scheduler.h>
#include <kelvane/kernel/kl_stack.h>
#include <kelvane/kernel/kl_string.h>
#include <kelvane/kernel/kl_task.h>
#include <kelvane/kernel/kl_thread_manager.h>
#include <kelvane/kernel/kl_timer.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/kernel/kl_zip.h>
#include <kelvane/math/kl_bounding_volume.h>
#include <kelvane/math/kl_color.h>
#include <kelvane/math/kl_frustum.h>
#include <kelvane/math/kl_math.h>
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/math/kl_perlin_noise.h>
#include <kelvane/math/kl_quaternion.h>
#include <kelvane/math/kl_randomizer.h>
#include <kelvane/math/kl_ray.h>
#include <kelvane/math/kl_tripod.h>
#include <kelvane/math/kl_vector4.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh_face.h>
