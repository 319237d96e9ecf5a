/*
 * Holds one complete device choice for windowed mode and one for fullscreen, and lets callers read
 * or change the active one without asking which it is. Flipping `windowed` redirects every
 * accessor at once and leaves both halves as they were, so switching back finds the earlier
 * choice. Device creation reads its adapter, format, multisample and vertex-processing values
 * through these accessors.
 */
#pragma once

#include <windows.h>
#include <d3d9.h>

#include "enumeration/enumeration_records.h"

// The chosen windowed and fullscreen settings side by side; `windowed` says which half the
// accessors read. The record points into the enumeration tree and owns nothing; a half holds
// meaningful values only after a search has filled it.
struct DeviceSettings {
  // The accessors test this on each call, so set it before reading or writing through them.
  bool windowed;

  AdapterEntry* winAdapter;
  DeviceEntry* winDevice;
  FormatCombo* winCombo;
  // In windowed mode the back buffer takes its size from the window's client area, not from this
  // mode.
  D3DDISPLAYMODE winDisplayMode;
  D3DFORMAT winDepthStencilFormat;
  D3DMULTISAMPLE_TYPE winMultisampleType;
  UINT winMultisampleQuality;
  VertexProcessingType winVertexProcessing;
  UINT winPresentInterval;
  // Only the windowed half has a client size; fullscreen takes its size from fullDisplayMode.
  int winClientWidth;
  int winClientHeight;

  AdapterEntry* fullAdapter;
  DeviceEntry* fullDevice;
  FormatCombo* fullCombo;
  D3DDISPLAYMODE fullDisplayMode;
  D3DFORMAT fullDepthStencilFormat;
  D3DMULTISAMPLE_TYPE fullMultisampleType;
  UINT fullMultisampleQuality;
  VertexProcessingType fullVertexProcessing;
  UINT fullPresentInterval;

  AdapterEntry* CurrentAdapter() const { return windowed ? winAdapter : fullAdapter; }
  DeviceEntry* CurrentDevice() const { return windowed ? winDevice : fullDevice; }
  FormatCombo* CurrentCombo() const { return windowed ? winCombo : fullCombo; }
  // The ordinal, device type and back-buffer format come from the combo, so the active half's
  // combo must not be null.
  UINT CurrentAdapterOrdinal() const { return CurrentCombo()->adapterOrdinal; }
  D3DDEVTYPE CurrentDeviceType() const { return CurrentCombo()->deviceType; }
  D3DFORMAT CurrentBackBufferFormat() const { return CurrentCombo()->backBufferFormat; }
  D3DDISPLAYMODE CurrentDisplayMode() const { return windowed ? winDisplayMode : fullDisplayMode; }
  D3DFORMAT CurrentDepthStencilFormat() const {
    return windowed ? winDepthStencilFormat : fullDepthStencilFormat;
  }
  D3DMULTISAMPLE_TYPE CurrentMultisampleType() const {
    return windowed ? winMultisampleType : fullMultisampleType;
  }
  UINT CurrentMultisampleQuality() const {
    return windowed ? winMultisampleQuality : fullMultisampleQuality;
  }
  VertexProcessingType CurrentVertexProcessing() const {
    return windowed ? winVertexProcessing : fullVertexProcessing;
  }
  UINT CurrentPresentInterval() const {
    return windowed ? winPresentInterval : fullPresentInterval;
  }

  // Both branches name members of the same type, so the conditional yields the member itself and
  // the assignment changes the active half only.
  void SetCurrentDepthStencilFormat(D3DFORMAT value) {
    (windowed ? winDepthStencilFormat : fullDepthStencilFormat) = value;
  }
  void SetCurrentMultisampleType(D3DMULTISAMPLE_TYPE value) {
    (windowed ? winMultisampleType : fullMultisampleType) = value;
  }
  void SetCurrentMultisampleQuality(UINT value) {
    (windowed ? winMultisampleQuality : fullMultisampleQuality) = value;
  }
  void SetCurrentVertexProcessing(VertexProcessingType value) {
    (windowed ? winVertexProcessing : fullVertexProcessing) = value;
  }
  void SetCurrentPresentInterval(UINT value) {
    (windowed ? winPresentInterval : fullPresentInterval) = value;
  }
};
