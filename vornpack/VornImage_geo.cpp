/*
 * VornImage_geo.cpp: the geometry of image header blocks as detector
 * geometry records, and the transformation of all present images to one
 * raster orientation.
 * SPDX-License-Identifier: MIT
 */
#include "vornpack/VornImage.h"

#include <cstdio>

#include "oxapack/oxaio.h"
#include "oxapack/sx.h"
#include "vornpack/VornError.h"
#include "vornpack/VornImage_int.h"

namespace {

/* Size of the geometry library's error texts. */
constexpr size_t kSxMessageLen = 256;

// Header flags may be negative: the balancing step marks a value from an option with -1. The
// geometry records get only 0 or 1, so {0.5, -1} becomes {0.5, 1}, and the origin of the value is
// lost on the way.
void to_params(const IO_float &in, SXD *out) {
  *out = SXD{in.V, in.I ? 1 : 0};
}
void to_params(const IO_long &in, SXL *out) {
  *out = SXL{in.V, in.I ? 1 : 0};
}
// Differs from the overload above only in the target type, so the record field picks the right
// conversion. The long value is narrowed to int here.
void to_params(const IO_long &in, SXI *out) {
  *out = SXI{static_cast<int>(in.V), in.I ? 1 : 0};
}

// Copies the flag as it stands, so a value that the record marks as unset also replaces a header
// value that was set. The value itself is narrowed from double to float.
void to_header(const SXD &in, IO_float *out) {
  *out = IO_float{static_cast<float>(in.V), in.I};
}
void to_header(const SXL &in, IO_long *out) {
  *out = IO_long{in.V, in.I};
}
void to_header(const SXI &in, IO_long *out) {
  *out = IO_long{in.V, in.I};
}

void trace(const CmdBlk *pcb, const char *line) {
  if (pcb->TestBit) std::printf("%s\n", line);
}

} // namespace

// Starts from a fresh record and copies elements 1 and 2 of the axis arrays; element 0 is not
// transferred. The status is Failed until the end, so the early return for a null pointer reports
// a failure.
void vorn_header2params(const ImgHeadBlk *pihb, SXParams *params, int *pstatus) {
  *pstatus = Failed;
  if (!pihb || !params) return;
  sx_new(params);
  to_params(pihb->Projection, &params->pro);
  to_params(pihb->Orientation, &params->ori);
  to_params(pihb->AxisType[1], &params->axis1);
  to_params(pihb->AxisType[2], &params->axis2);
  // Dim is a plain long without a flag, so both dimensions are always passed as set.
  params->dim1 = SXL{pihb->Dim[1], 1};
  params->dim2 = SXL{pihb->Dim[2], 1};
  to_params(pihb->Offset[1], &params->off1);
  to_params(pihb->Offset[2], &params->off2);
  to_params(pihb->BinSiz[1], &params->bis1);
  to_params(pihb->BinSiz[2], &params->bis2);
  params->ras1 = SXD{0.0, 0};
  params->ras2 = SXD{0.0, 0};
  to_params(pihb->PixSiz[1], &params->pix1);
  to_params(pihb->PixSiz[2], &params->pix2);
  to_params(pihb->Center[1], &params->cen1);
  to_params(pihb->Center[2], &params->cen2);
  to_params(pihb->SampleDistance, &params->dis);
  to_params(pihb->DetRot[1], &params->rot1);
  to_params(pihb->DetRot[2], &params->rot2);
  to_params(pihb->DetRot[3], &params->rot3);
  to_params(pihb->WaveLength, &params->wvl);
  *pstatus = Success;
}

// Inverse of vorn_header2params. The raster values ras1 and ras2 have no header field and are
// dropped.
void vorn_params2header(ImgHeadBlk *pihb, const SXParams *params, int *pstatus) {
  *pstatus = Failed;
  if (!pihb || !params) return;
  to_header(params->pro, &pihb->Projection);
  to_header(params->ori, &pihb->Orientation);
  to_header(params->axis1, &pihb->AxisType[1]);
  to_header(params->axis2, &pihb->AxisType[2]);
  // The header's Dim has no flag that could mark it unset, so an unset dimension must leave the
  // old number in place.
  if (params->dim1.I) pihb->Dim[1] = params->dim1.V;
  if (params->dim2.I) pihb->Dim[2] = params->dim2.V;
  to_header(params->off1, &pihb->Offset[1]);
  to_header(params->off2, &pihb->Offset[2]);
  to_header(params->bis1, &pihb->BinSiz[1]);
  to_header(params->bis2, &pihb->BinSiz[2]);
  to_header(params->pix1, &pihb->PixSiz[1]);
  to_header(params->pix2, &pihb->PixSiz[2]);
  to_header(params->cen1, &pihb->Center[1]);
  to_header(params->cen2, &pihb->Center[2]);
  to_header(params->dis, &pihb->SampleDistance);
  to_header(params->rot1, &pihb->DetRot[1]);
  to_header(params->rot2, &pihb->DetRot[2]);
  to_header(params->rot3, &pihb->DetRot[3]);
  to_header(params->wvl, &pihb->WaveLength);
  *pstatus = Success;
}

// Works through the header blocks in order and stops at the first failure. Images before that one
// stay transformed, and those after it are not touched.
void vorn_tf_all_images(CmdBlk *pcb, ImgBlk * /*ib*/, ImgHeadBlk *ihb, long ori,
                        int *pstatus) {
  SetVornError(vornimage::kModuleName, "vorn_tf_all_images", nullptr);
  *pstatus = Success;
  trace(pcb, "vorn_tf_all_images BEGIN");
  for (int i = 0; i < pcb->ImgBlkLen; i++) {
    ImgHeadBlk *p = &ihb[i];
    if (!p->I) continue;
    SXParams params;
    trace(pcb, "  vorn_header2params");
    vorn_header2params(p, &params, pstatus);
    if (*pstatus != Success) break;

    const long count = oxa_dim_product(p->Dim);
    trace(pcb, "  sx_tf_img");
    int errval = SX_SUCCESS;
    /* in place: the record, the data and the variances (may be null) */
    sx_tf_img(&params, p->Data, p->VarDat, count, &params, p->Data, p->VarDat,
              sizeof(float), ori, 1, &errval);
    // Leaving here skips vorn_params2header, so the header block of the failed image keeps its old
    // geometry values.
    if (errval != SX_SUCCESS) {
      char message[kSxMessageLen];
      SetVornErrorMessage(sx_errval2str(message, sizeof message, errval));
      *pstatus = Failed;
      break;
    }
    trace(pcb, "  vorn_params2header");
    // The record served as both input and output, so it now holds the geometry after the
    // transformation. Without this step Dim, Orientation and the other header values would still
    // describe the raster before it.
    vorn_params2header(p, &params, pstatus);
    if (*pstatus != Success) break;
  }
  if (*pstatus != Success) {
    if (pcb->TestBit) std::printf("vorn_tf_all_images END (status=%d)\n", *pstatus);
    return;
  }
  trace(pcb, "vorn_tf_all_images END");
}
