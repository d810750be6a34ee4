// The C settings struct as the host layer's TrackSettings.
#pragma once
#include "fields/frame_fields.hpp"
#include "tracking/track_settings.hpp"

#include <vantrel_host.h>

namespace vantrel_host_api {

// Checks shape, mode and chunk_size, which TrackSettings cannot hold out of
// range (ArgumentError naming the option), then copies every field.
vantrel_host::TrackSettings to_track_settings(const vantrel_host_settings& c);

// The mode or shape numbers of the header as the host layer's enums;
// ArgumentError naming `name` when out of range.
vantrel_host::InterpMode to_interp_mode(int32_t mode, const char* name);
vantrel_host::SubsetShape to_subset_shape(int32_t shape, const char* name);

// The C output options as FieldOptions, checked (ArgumentError naming the
// option: --strain-window, --strain, --scale, --unit).
vantrel_host::FieldOptions to_field_options(const vantrel_host_output_options& c);

} // namespace vantrel_host_api
