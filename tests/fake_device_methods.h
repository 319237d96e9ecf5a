/*
 * Stands in for a Direct3D 9 device by sending each device call to one hook, Unexpected, with the
 * bare method name. Methods that return an HRESULT pass the hook's result straight back, while
 * those that return a number, a BOOL or nothing drop it and answer zero or nothing. The parameters
 * are unnamed because no body reads an argument or writes through a pointer. The class holds no
 * data, so logging and the choice of result belong to the derived class.
 */
#pragma once
// Every IDirect3DDevice9 method, answered as unexpected. The fake device derives from this and
// overrides the methods the shell is meant to call, so a call to any other method shows up in
// the fake's log as "unexpected:<method>" instead of needing a body of its own.

#include <windows.h>
#include <d3d9.h>

namespace fake {

// Stays abstract: Unexpected is pure, and QueryInterface, AddRef and Release are inherited from
// IUnknown without a body here, so a derived class has to supply those four before it can be
// created. Because output pointers are left unwritten throughout, its Unexpected should return a
// failure code; after a success code a caller would go on to use objects that were never made.
class UnexpectedDeviceMethods : public IDirect3DDevice9 {
 public:
  // The COM interface declares no virtual destructor, so this one lets a derived fake be deleted
  // through a pointer to this class. It is declared here and not in the interface, so it takes a
  // place after the interface's own virtual methods and leaves their order alone.
  virtual ~UnexpectedDeviceMethods() = default;

  // Logs the call and gives the answer every unexpected method returns.
  virtual HRESULT Unexpected(const char* method) = 0;

  // The usual shape of an override here: the literal repeats the method name without the
  // "unexpected:" prefix, and the hook's result becomes the answer. A device-lost check therefore
  // sees the hook's code, not D3D_OK, until a derived class overrides this method.
  HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override {
    return Unexpected("TestCooperativeLevel");
  }
  // The return type is a byte count and cannot carry an HRESULT, so the hook's result is dropped
  // and the caller is told there is no texture memory. The log entry is the only sign that the
  // call was unexpected.
  UINT STDMETHODCALLTYPE GetAvailableTextureMem() override {
    Unexpected("GetAvailableTextureMem");
    return 0;
  }
  HRESULT STDMETHODCALLTYPE EvictManagedResources() override {
    return Unexpected("EvictManagedResources");
  }
  // The output pointer is not set to null, so a caller has to test the result before it uses or
  // releases the interface.
  HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D9**) override { return Unexpected("GetDirect3D"); }
  // The structure stays as the caller passed it. Code that reads capabilities without checking the
  // result sees its own earlier contents.
  HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS9*) override {
    return Unexpected("GetDeviceCaps");
  }
  HRESULT STDMETHODCALLTYPE GetDisplayMode(UINT, D3DDISPLAYMODE*) override {
    return Unexpected("GetDisplayMode");
  }
  HRESULT STDMETHODCALLTYPE GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS*) override {
    return Unexpected("GetCreationParameters");
  }
  HRESULT STDMETHODCALLTYPE SetCursorProperties(UINT, UINT, IDirect3DSurface9*) override {
    return Unexpected("SetCursorProperties");
  }
  // With no return value, the caller cannot notice that the call was unexpected; only the log
  // shows it.
  void STDMETHODCALLTYPE SetCursorPosition(int, int, DWORD) override {
    Unexpected("SetCursorPosition");
  }
  // Direct3D returns the previous visibility here, so 0 reads as FALSE: the cursor was hidden
  // before. The requested state is not remembered, and a second call gets the same 0.
  BOOL STDMETHODCALLTYPE ShowCursor(BOOL) override {
    Unexpected("ShowCursor");
    return 0;
  }
  HRESULT STDMETHODCALLTYPE CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS*,
                                                      IDirect3DSwapChain9**) override {
    return Unexpected("CreateAdditionalSwapChain");
  }
  HRESULT STDMETHODCALLTYPE GetSwapChain(UINT, IDirect3DSwapChain9**) override {
    return Unexpected("GetSwapChain");
  }
  // A real device has at least its implicit swap chain, so 0 is an answer that only this fake
  // gives. A loop over the chains runs zero times and makes no GetSwapChain call.
  UINT STDMETHODCALLTYPE GetNumberOfSwapChains() override {
    Unexpected("GetNumberOfSwapChains");
    return 0;
  }
  // A real Reset may write the chosen back buffer size, count and format into the parameters. Here
  // they keep the caller's values, so a test of that write-back needs its own override.
  HRESULT STDMETHODCALLTYPE Reset(D3DPRESENT_PARAMETERS*) override { return Unexpected("Reset"); }
  // The four arguments are not passed to the hook, so the log entry cannot tell a full present
  // from one with rectangles or another window.
  HRESULT STDMETHODCALLTYPE Present(const RECT*, const RECT*, HWND, const RGNDATA*) override {
    return Unexpected("Present");
  }
  // No surface is handed out and no reference is added, so the caller has nothing to release after
  // this call.
  HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT, UINT, D3DBACKBUFFER_TYPE,
                                          IDirect3DSurface9**) override {
    return Unexpected("GetBackBuffer");
  }
  HRESULT STDMETHODCALLTYPE GetRasterStatus(UINT, D3DRASTER_STATUS*) override {
    return Unexpected("GetRasterStatus");
  }
  HRESULT STDMETHODCALLTYPE SetDialogBoxMode(BOOL) override {
    return Unexpected("SetDialogBoxMode");
  }
  void STDMETHODCALLTYPE SetGammaRamp(UINT, DWORD, const D3DGAMMARAMP*) override {
    Unexpected("SetGammaRamp");
  }
  // Combines an output parameter with a void return: the ramp is left untouched and the caller
  // gets no status. A caller that saves the ramp to restore it later keeps whatever its buffer
  // held before.
  void STDMETHODCALLTYPE GetGammaRamp(UINT, D3DGAMMARAMP*) override { Unexpected("GetGammaRamp"); }
  // Size, format and pool are not validated, so good and bad requests get the same answer. The
  // texture pointer is not cleared either, unlike the device pointer in Direct3D9::CreateDevice,
  // which is set to null first.
  HRESULT STDMETHODCALLTYPE CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                                          IDirect3DTexture9**, HANDLE*) override {
    return Unexpected("CreateTexture");
  }
  HRESULT STDMETHODCALLTYPE CreateVolumeTexture(UINT, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                                                IDirect3DVolumeTexture9**, HANDLE*) override {
    return Unexpected("CreateVolumeTexture");
  }
  HRESULT STDMETHODCALLTYPE CreateCubeTexture(UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                                              IDirect3DCubeTexture9**, HANDLE*) override {
    return Unexpected("CreateCubeTexture");
  }
  // No buffer object exists after this call, so there is nothing to Lock. A test that fills
  // vertices needs an override that returns a fake buffer.
  HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT, DWORD, DWORD, D3DPOOL,
                                               IDirect3DVertexBuffer9**, HANDLE*) override {
    return Unexpected("CreateVertexBuffer");
  }
  HRESULT STDMETHODCALLTYPE CreateIndexBuffer(UINT, DWORD, D3DFORMAT, D3DPOOL,
                                              IDirect3DIndexBuffer9**, HANDLE*) override {
    return Unexpected("CreateIndexBuffer");
  }
  HRESULT STDMETHODCALLTYPE CreateRenderTarget(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD,
                                               BOOL, IDirect3DSurface9**, HANDLE*) override {
    return Unexpected("CreateRenderTarget");
  }
  HRESULT STDMETHODCALLTYPE CreateDepthStencilSurface(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE,
                                                      DWORD, BOOL, IDirect3DSurface9**,
                                                      HANDLE*) override {
    return Unexpected("CreateDepthStencilSurface");
  }
  HRESULT STDMETHODCALLTYPE UpdateSurface(IDirect3DSurface9*, const RECT*, IDirect3DSurface9*,
                                          const POINT*) override {
    return Unexpected("UpdateSurface");
  }
  HRESULT STDMETHODCALLTYPE UpdateTexture(IDirect3DBaseTexture9*, IDirect3DBaseTexture9*) override {
    return Unexpected("UpdateTexture");
  }
  // Nothing is copied into the destination surface, so pixels read from it afterwards are those it
  // already held.
  HRESULT STDMETHODCALLTYPE GetRenderTargetData(IDirect3DSurface9*, IDirect3DSurface9*) override {
    return Unexpected("GetRenderTargetData");
  }
  HRESULT STDMETHODCALLTYPE GetFrontBufferData(UINT, IDirect3DSurface9*) override {
    return Unexpected("GetFrontBufferData");
  }
  HRESULT STDMETHODCALLTYPE StretchRect(IDirect3DSurface9*, const RECT*, IDirect3DSurface9*,
                                        const RECT*, D3DTEXTUREFILTERTYPE) override {
    return Unexpected("StretchRect");
  }
  HRESULT STDMETHODCALLTYPE ColorFill(IDirect3DSurface9*, const RECT*, D3DCOLOR) override {
    return Unexpected("ColorFill");
  }
  HRESULT STDMETHODCALLTYPE CreateOffscreenPlainSurface(UINT, UINT, D3DFORMAT, D3DPOOL,
                                                        IDirect3DSurface9**, HANDLE*) override {
    return Unexpected("CreateOffscreenPlainSurface");
  }
  // The surface is neither kept nor given an extra reference, so its reference count is the same
  // after the call as before it.
  HRESULT STDMETHODCALLTYPE SetRenderTarget(DWORD, IDirect3DSurface9*) override {
    return Unexpected("SetRenderTarget");
  }
  HRESULT STDMETHODCALLTYPE GetRenderTarget(DWORD, IDirect3DSurface9**) override {
    return Unexpected("GetRenderTarget");
  }
  // A null surface, which in Direct3D turns depth and stencil off, is handled like any other
  // argument: it is logged as unexpected.
  HRESULT STDMETHODCALLTYPE SetDepthStencilSurface(IDirect3DSurface9*) override {
    return Unexpected("SetDepthStencilSurface");
  }
  HRESULT STDMETHODCALLTYPE GetDepthStencilSurface(IDirect3DSurface9**) override {
    return Unexpected("GetDepthStencilSurface");
  }
  // Scene state is not tracked. BeginScene twice in a row, or EndScene without BeginScene, is
  // answered in the same way as a correct pair.
  HRESULT STDMETHODCALLTYPE BeginScene() override { return Unexpected("BeginScene"); }
  HRESULT STDMETHODCALLTYPE EndScene() override { return Unexpected("EndScene"); }
  HRESULT STDMETHODCALLTYPE Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override {
    return Unexpected("Clear");
  }
  // The matrix is not stored, so a later GetTransform cannot give it back and MultiplyTransform
  // has nothing to combine with.
  HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override {
    return Unexpected("SetTransform");
  }
  HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override {
    return Unexpected("GetTransform");
  }
  HRESULT STDMETHODCALLTYPE MultiplyTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override {
    return Unexpected("MultiplyTransform");
  }
  // The viewport rectangle is dropped too. To check its values, override this method in the
  // derived class and record them there.
  HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT9*) override {
    return Unexpected("SetViewport");
  }
  HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT9*) override {
    return Unexpected("GetViewport");
  }
  HRESULT STDMETHODCALLTYPE SetMaterial(const D3DMATERIAL9*) override {
    return Unexpected("SetMaterial");
  }
  HRESULT STDMETHODCALLTYPE GetMaterial(D3DMATERIAL9*) override {
    return Unexpected("GetMaterial");
  }
  // The light index is ignored, so SetLight, LightEnable and GetLightEnable share no table of
  // lights.
  HRESULT STDMETHODCALLTYPE SetLight(DWORD, const D3DLIGHT9*) override {
    return Unexpected("SetLight");
  }
  HRESULT STDMETHODCALLTYPE GetLight(DWORD, D3DLIGHT9*) override { return Unexpected("GetLight"); }
  HRESULT STDMETHODCALLTYPE LightEnable(DWORD, BOOL) override { return Unexpected("LightEnable"); }
  HRESULT STDMETHODCALLTYPE GetLightEnable(DWORD, BOOL*) override {
    return Unexpected("GetLightEnable");
  }
  HRESULT STDMETHODCALLTYPE SetClipPlane(DWORD, const float*) override {
    return Unexpected("SetClipPlane");
  }
  HRESULT STDMETHODCALLTYPE GetClipPlane(DWORD, float*) override {
    return Unexpected("GetClipPlane");
  }
  // The hook receives only the method name, so setting two different render states gives two
  // identical reports. A test that cares which state was set needs an override that records both
  // arguments.
  HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE, DWORD) override {
    return Unexpected("SetRenderState");
  }
  HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE, DWORD*) override {
    return Unexpected("GetRenderState");
  }
  // No state block is created, so Capture and Apply have no object to be called on.
  HRESULT STDMETHODCALLTYPE CreateStateBlock(D3DSTATEBLOCKTYPE, IDirect3DStateBlock9**) override {
    return Unexpected("CreateStateBlock");
  }
  // Does not start recording: state calls made between BeginStateBlock and EndStateBlock are
  // reported one by one like any others.
  HRESULT STDMETHODCALLTYPE BeginStateBlock() override { return Unexpected("BeginStateBlock"); }
  HRESULT STDMETHODCALLTYPE EndStateBlock(IDirect3DStateBlock9**) override {
    return Unexpected("EndStateBlock");
  }
  HRESULT STDMETHODCALLTYPE SetClipStatus(const D3DCLIPSTATUS9*) override {
    return Unexpected("SetClipStatus");
  }
  HRESULT STDMETHODCALLTYPE GetClipStatus(D3DCLIPSTATUS9*) override {
    return Unexpected("GetClipStatus");
  }
  HRESULT STDMETHODCALLTYPE GetTexture(DWORD, IDirect3DBaseTexture9**) override {
    return Unexpected("GetTexture");
  }
  // Direct3D holds a reference to a bound texture, but this body adds none. A test that counts
  // texture references sees no change, and null, which unbinds a stage, is reported as well.
  HRESULT STDMETHODCALLTYPE SetTexture(DWORD, IDirect3DBaseTexture9*) override {
    return Unexpected("SetTexture");
  }
  HRESULT STDMETHODCALLTYPE GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) override {
    return Unexpected("GetTextureStageState");
  }
  HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override {
    return Unexpected("SetTextureStageState");
  }
  HRESULT STDMETHODCALLTYPE GetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD*) override {
    return Unexpected("GetSamplerState");
  }
  // Sampler index, state and value are all dropped, so the matching GetSamplerState leaves the
  // caller's DWORD as it was.
  HRESULT STDMETHODCALLTYPE SetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD) override {
    return Unexpected("SetSamplerState");
  }
  // The number of passes is not written, so the caller's variable is meaningful only if it was set
  // beforehand.
  HRESULT STDMETHODCALLTYPE ValidateDevice(DWORD*) override { return Unexpected("ValidateDevice"); }
  HRESULT STDMETHODCALLTYPE SetPaletteEntries(UINT, const PALETTEENTRY*) override {
    return Unexpected("SetPaletteEntries");
  }
  HRESULT STDMETHODCALLTYPE GetPaletteEntries(UINT, PALETTEENTRY*) override {
    return Unexpected("GetPaletteEntries");
  }
  HRESULT STDMETHODCALLTYPE SetCurrentTexturePalette(UINT) override {
    return Unexpected("SetCurrentTexturePalette");
  }
  HRESULT STDMETHODCALLTYPE GetCurrentTexturePalette(UINT*) override {
    return Unexpected("GetCurrentTexturePalette");
  }
  HRESULT STDMETHODCALLTYPE SetScissorRect(const RECT*) override {
    return Unexpected("SetScissorRect");
  }
  HRESULT STDMETHODCALLTYPE GetScissorRect(RECT*) override { return Unexpected("GetScissorRect"); }
  HRESULT STDMETHODCALLTYPE SetSoftwareVertexProcessing(BOOL) override {
    return Unexpected("SetSoftwareVertexProcessing");
  }
  // Returns BOOL, so 0 reads as FALSE: vertex processing is not in software mode. It does not
  // reflect an earlier SetSoftwareVertexProcessing call.
  BOOL STDMETHODCALLTYPE GetSoftwareVertexProcessing() override {
    Unexpected("GetSoftwareVertexProcessing");
    return 0;
  }
  HRESULT STDMETHODCALLTYPE SetNPatchMode(float) override { return Unexpected("SetNPatchMode"); }
  // The integer 0 converts to 0.0f, which in Direct3D means that N-patch mode is off.
  float STDMETHODCALLTYPE GetNPatchMode() override {
    Unexpected("GetNPatchMode");
    return 0;
  }
  // The primitive type and counts are not checked, so even a draw of zero primitives is reported.
  HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) override {
    return Unexpected("DrawPrimitive");
  }
  HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE, INT, UINT, UINT, UINT,
                                                 UINT) override {
    return Unexpected("DrawIndexedPrimitive");
  }
  // The vertex data is passed by pointer but never read here, so its length and stride have no
  // effect.
  HRESULT STDMETHODCALLTYPE DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) override {
    return Unexpected("DrawPrimitiveUP");
  }
  HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE, UINT, UINT, UINT, const void*,
                                                   D3DFORMAT, const void*, UINT) override {
    return Unexpected("DrawIndexedPrimitiveUP");
  }
  HRESULT STDMETHODCALLTYPE ProcessVertices(UINT, UINT, UINT, IDirect3DVertexBuffer9*,
                                            IDirect3DVertexDeclaration9*, DWORD) override {
    return Unexpected("ProcessVertices");
  }
  // The element array is not walked, so this method does not depend on the D3DDECL_END marker that
  // ends such an array.
  HRESULT STDMETHODCALLTYPE CreateVertexDeclaration(const D3DVERTEXELEMENT9*,
                                                    IDirect3DVertexDeclaration9**) override {
    return Unexpected("CreateVertexDeclaration");
  }
  HRESULT STDMETHODCALLTYPE SetVertexDeclaration(IDirect3DVertexDeclaration9*) override {
    return Unexpected("SetVertexDeclaration");
  }
  HRESULT STDMETHODCALLTYPE GetVertexDeclaration(IDirect3DVertexDeclaration9**) override {
    return Unexpected("GetVertexDeclaration");
  }
  // The vertex format is not stored, so it neither replaces a vertex declaration nor shows up in
  // GetFVF.
  HRESULT STDMETHODCALLTYPE SetFVF(DWORD) override { return Unexpected("SetFVF"); }
  HRESULT STDMETHODCALLTYPE GetFVF(DWORD*) override { return Unexpected("GetFVF"); }
  // The bytecode pointer is not followed, so a test may pass any value as long as it expects the
  // hook's answer.
  HRESULT STDMETHODCALLTYPE CreateVertexShader(const DWORD*, IDirect3DVertexShader9**) override {
    return Unexpected("CreateVertexShader");
  }
  HRESULT STDMETHODCALLTYPE SetVertexShader(IDirect3DVertexShader9*) override {
    return Unexpected("SetVertexShader");
  }
  HRESULT STDMETHODCALLTYPE GetVertexShader(IDirect3DVertexShader9**) override {
    return Unexpected("GetVertexShader");
  }
  // For the float and int constants the last argument counts registers of four values, so 2 stands
  // for 8 floats. None of them is read or kept here.
  HRESULT STDMETHODCALLTYPE SetVertexShaderConstantF(UINT, const float*, UINT) override {
    return Unexpected("SetVertexShaderConstantF");
  }
  HRESULT STDMETHODCALLTYPE GetVertexShaderConstantF(UINT, float*, UINT) override {
    return Unexpected("GetVertexShaderConstantF");
  }
  HRESULT STDMETHODCALLTYPE SetVertexShaderConstantI(UINT, const int*, UINT) override {
    return Unexpected("SetVertexShaderConstantI");
  }
  HRESULT STDMETHODCALLTYPE GetVertexShaderConstantI(UINT, int*, UINT) override {
    return Unexpected("GetVertexShaderConstantI");
  }
  HRESULT STDMETHODCALLTYPE SetVertexShaderConstantB(UINT, const BOOL*, UINT) override {
    return Unexpected("SetVertexShaderConstantB");
  }
  HRESULT STDMETHODCALLTYPE GetVertexShaderConstantB(UINT, BOOL*, UINT) override {
    return Unexpected("GetVertexShaderConstantB");
  }
  HRESULT STDMETHODCALLTYPE SetStreamSource(UINT, IDirect3DVertexBuffer9*, UINT, UINT) override {
    return Unexpected("SetStreamSource");
  }
  // Three separate outputs, the buffer, the offset and the stride, all keep the caller's values.
  HRESULT STDMETHODCALLTYPE GetStreamSource(UINT, IDirect3DVertexBuffer9**, UINT*, UINT*) override {
    return Unexpected("GetStreamSource");
  }
  HRESULT STDMETHODCALLTYPE SetStreamSourceFreq(UINT, UINT) override {
    return Unexpected("SetStreamSourceFreq");
  }
  HRESULT STDMETHODCALLTYPE GetStreamSourceFreq(UINT, UINT*) override {
    return Unexpected("GetStreamSourceFreq");
  }
  HRESULT STDMETHODCALLTYPE SetIndices(IDirect3DIndexBuffer9*) override {
    return Unexpected("SetIndices");
  }
  HRESULT STDMETHODCALLTYPE GetIndices(IDirect3DIndexBuffer9**) override {
    return Unexpected("GetIndices");
  }
  // Like its vertex counterpart, this makes no shader object, so a caller that ignores the result
  // would bind an unset pointer in SetPixelShader.
  HRESULT STDMETHODCALLTYPE CreatePixelShader(const DWORD*, IDirect3DPixelShader9**) override {
    return Unexpected("CreatePixelShader");
  }
  HRESULT STDMETHODCALLTYPE SetPixelShader(IDirect3DPixelShader9*) override {
    return Unexpected("SetPixelShader");
  }
  HRESULT STDMETHODCALLTYPE GetPixelShader(IDirect3DPixelShader9**) override {
    return Unexpected("GetPixelShader");
  }
  HRESULT STDMETHODCALLTYPE SetPixelShaderConstantF(UINT, const float*, UINT) override {
    return Unexpected("SetPixelShaderConstantF");
  }
  HRESULT STDMETHODCALLTYPE GetPixelShaderConstantF(UINT, float*, UINT) override {
    return Unexpected("GetPixelShaderConstantF");
  }
  HRESULT STDMETHODCALLTYPE SetPixelShaderConstantI(UINT, const int*, UINT) override {
    return Unexpected("SetPixelShaderConstantI");
  }
  HRESULT STDMETHODCALLTYPE GetPixelShaderConstantI(UINT, int*, UINT) override {
    return Unexpected("GetPixelShaderConstantI");
  }
  HRESULT STDMETHODCALLTYPE SetPixelShaderConstantB(UINT, const BOOL*, UINT) override {
    return Unexpected("SetPixelShaderConstantB");
  }
  HRESULT STDMETHODCALLTYPE GetPixelShaderConstantB(UINT, BOOL*, UINT) override {
    return Unexpected("GetPixelShaderConstantB");
  }
  // The segment and patch pointers may be null in Direct3D; neither is followed here, so both
  // forms end in the same log entry.
  HRESULT STDMETHODCALLTYPE DrawRectPatch(UINT, const float*, const D3DRECTPATCH_INFO*) override {
    return Unexpected("DrawRectPatch");
  }
  HRESULT STDMETHODCALLTYPE DrawTriPatch(UINT, const float*, const D3DTRIPATCH_INFO*) override {
    return Unexpected("DrawTriPatch");
  }
  HRESULT STDMETHODCALLTYPE DeletePatch(UINT) override { return Unexpected("DeletePatch"); }
  // Direct3D lets a caller pass a null query pointer just to ask whether a query type is
  // supported. That probe and a real creation get the same answer here.
  HRESULT STDMETHODCALLTYPE CreateQuery(D3DQUERYTYPE, IDirect3DQuery9**) override {
    return Unexpected("CreateQuery");
  }
};

}  // namespace fake
