#pragma once

// The native card layer: plain functions around one open card output (an opaque DLOutput
// handle). Every handle function accepts a null handle and then does nothing. Text results are
// allocated with malloc and freed by the caller with free(). Failures answer false or null and
// leave the reason in a process-wide last error (dl_output_last_error). The layer never logs.
//
// Threads: the completion callback runs on the card's callback thread with the output's mutex
// held; dl_output_start and dl_output_stop may run on any one thread (the application uses its
// card queue); the other functions of one handle are called by one thread at a time. The
// counters, health, lead and reports read atomics and never wait for a frame's composition.

#include <cstdint>

#include "app/decklink/DLDisplayMode.h"

class DLOutput;

// Fills one 8-bit BGRA frame: (context, bytes, width, height, row bytes). Called with the
// output's mutex held; the frame is scheduled whatever the provider wrote.
typedef void (*DLFrameProvider)(void* context, void* bytes, int32_t width, int32_t height,
                                int32_t rowBytes);

extern "C" {

// Playback devices; -1 when the card runtime is absent.
int32_t dl_device_count(void);
// Model name of a playback device, or null.
char* dl_device_name(int32_t deviceIndex);

DLOutput* dl_output_start(int32_t deviceIndex, DLDisplayMode mode);
void dl_output_stop(DLOutput* output);
void dl_output_set_provider(DLOutput* output, DLFrameProvider provider, void* context);
char* dl_output_last_error(void);
uint32_t dl_output_active_preroll(DLOutput* output);
double dl_output_measured_lead(DLOutput* output);
bool dl_output_freeze(DLOutput* output);
bool dl_output_unfreeze_by_flush(DLOutput* output);
void dl_output_health(DLOutput* output, uint32_t* running, uint64_t* scheduleFailures);
void dl_output_frame_stats(DLOutput* output, uint64_t* late, uint64_t* dropped, uint64_t* flushed,
                           uint64_t* bufferFailures, uint64_t* rebases);
char* dl_output_take_resume_trace(DLOutput* output);
bool dl_output_supports_mode(int32_t deviceIndex, DLDisplayMode mode);
bool dl_output_flush(DLOutput* output);
bool dl_output_set_speed(DLOutput* output, double speed);
char* dl_output_resume_trace(DLOutput* output);

// Diagnostic reports (French text).
char* dl_enumerate_devices_report(void);
char* dl_output_capabilities(int32_t deviceIndex);
char* dl_output_mode_support_report(int32_t deviceIndex);
char* dl_output_colour_config_report(int32_t deviceIndex);
bool dl_output_set_low_latency(int32_t deviceIndex, bool enabled);
char* dl_output_low_latency_probe(int32_t deviceIndex);
char* dl_output_status(DLOutput* output);
char* dl_output_speed_probe(DLOutput* output);

}  // extern "C"
