// VornImage_geo_test.cpp: the geometry of header blocks as detector
// geometry records and the transformation of all present images to one
// raster orientation.
// SPDX-License-Identifier: MIT
#include "vornpack/VornImage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oxapack/sx.h"
#include "tests/vornpack/VornImage_test_util.h"
#include "vornpack/VornError.h"

namespace {

using vorntest::Blocks;

// A present 3 x 2 image with a geometry that differs per axis.
void make_image(ImgHeadBlk *ihb, int blkno, long orientation, bool variance) {
  ImgHeadBlk *p = &ihb[blkno];
  long dim[3] = {2, 3, 2};
  int status = -9;
  alloc_image_memory(nullptr, dim, p, 0.0f, 0, variance ? 1 : 0, 0.0f, 0, &status);
  ASSERT_EQ(status, Success);
  for (int k = 0; k < 6; k++) {
    p->Data[k] = static_cast<float>(k + 1);
    if (variance) p->VarDat[k] = static_cast<float>(10 * (k + 1));
  }
  p->I = 1;
  p->Orientation = IO_long{orientation, 1};
  p->Offset[1] = IO_float{0.5f, 1};
  p->Offset[2] = IO_float{-1.0f, 1};
  p->Center[1] = IO_float{1.25f, 1};
  p->Center[2] = IO_float{0.75f, 1};
  p->BinSiz[1] = IO_float{2.0f, 1};
  p->BinSiz[2] = IO_float{3.0f, 1};
  p->PixSiz[1] = IO_float{1e-4f, 1};
  p->PixSiz[2] = IO_float{2e-4f, 1};
  p->SampleDistance = IO_float{0.5f, 1};
  p->WaveLength = IO_float{1e-10f, 1};
}

std::vector<float> data_of(const ImgHeadBlk &p) {
  return {p.Data, p.Data + p.Dim[1] * p.Dim[2]};
}

int transform(Blocks &b, long ori) {
  int status = -9;
  vorn_tf_all_images(&b.cb, b.ib, b.ihb, ori, &status);
  return status;
}

TEST(VornImageGeo, RecordAndHeaderBlockCorrespond) {
  ImgHeadBlk ihb[1];
  init_header_block(ihb, 0);
  make_image(ihb, 0, 3, false);
  ihb[0].DetRot[2] = IO_float{0.25f, -1};
  ihb[0].AxisType[1] = IO_long{IO_AxisAngle, 1};
  SXParams params;
  int status = -9;
  vorn_header2params(&ihb[0], &params, &status);
  ASSERT_EQ(status, Success);
  EXPECT_EQ(params.ori.V, 3);
  EXPECT_EQ(params.dim1.V, 3);
  EXPECT_EQ(params.dim1.I, 1);
  EXPECT_EQ(params.dim2.V, 2);
  EXPECT_DOUBLE_EQ(params.off1.V, 0.5);
  EXPECT_DOUBLE_EQ(params.cen2.V, 0.75);
  EXPECT_DOUBLE_EQ(params.bis2.V, 3.0);
  EXPECT_DOUBLE_EQ(params.rot2.V, 0.25);
  EXPECT_EQ(params.rot2.I, 1); // an option's -1 counts as set
  EXPECT_EQ(params.rot1.I, 0);
  EXPECT_EQ(params.axis1.V, IO_AxisAngle);
  EXPECT_EQ(params.ras1.I, 0);
  EXPECT_EQ(params.pro.I, 0);

  ImgHeadBlk back[1];
  init_header_block(back, 0);
  params.dim2.I = 0; // an unset dimension is not taken
  vorn_params2header(&back[0], &params, &status);
  ASSERT_EQ(status, Success);
  EXPECT_EQ(back[0].Orientation.V, 3);
  EXPECT_EQ(back[0].Dim[1], 3);
  EXPECT_EQ(back[0].Dim[2], 0);
  EXPECT_FLOAT_EQ(back[0].PixSiz[2].V, 2e-4f);
  EXPECT_EQ(back[0].PixSiz[2].I, 1);
  EXPECT_FLOAT_EQ(back[0].DetRot[2].V, 0.25f);

  vorn_header2params(nullptr, &params, &status);
  EXPECT_EQ(status, Failed);
  vorn_params2header(&back[0], nullptr, &status);
  EXPECT_EQ(status, Failed);
  free_image_memory(&ihb[0]);
}

// Orientation 1 to 1: arrays and every set value unchanged.
TEST(VornImageGeo, SameOrientationChangesNothing) {
  Blocks b(3);
  make_image(b.ihb, 0, 1, true);
  make_image(b.ihb, 2, 1, false);
  ImgHeadBlk before = b.ihb[0];
  ASSERT_EQ(transform(b, 1), Success);
  for (int blk : {0, 2}) {
    const ImgHeadBlk &p = b.ihb[blk];
    EXPECT_EQ(data_of(p), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(p.Dim[1], 3);
    for (int k = 1; k <= 2; k++) {
      EXPECT_FLOAT_EQ(p.Offset[k].V, before.Offset[k].V);
      EXPECT_FLOAT_EQ(p.Center[k].V, before.Center[k].V);
      EXPECT_FLOAT_EQ(p.BinSiz[k].V, before.BinSiz[k].V);
      EXPECT_FLOAT_EQ(p.PixSiz[k].V, before.PixSiz[k].V);
    }
    EXPECT_FLOAT_EQ(p.SampleDistance.V, 0.5f);
    EXPECT_EQ(p.Orientation.V, 1);
  }
  EXPECT_EQ(std::vector<float>(b.ihb[0].VarDat, b.ihb[0].VarDat + 6),
            (std::vector<float>{10, 20, 30, 40, 50, 60}));
}

// Orientation 2 (axis 1 reversed) to 1: each row reversed, values and
// variances alike; the centre along axis 1 mirrored in the pixel
// coordinates off + 0 .. off + dim (x -> 2 off + dim - x).
TEST(VornImageGeo, MirroredAxisIsReversed) {
  Blocks b(2);
  make_image(b.ihb, 1, 2, true);
  ASSERT_EQ(transform(b, 1), Success);
  const ImgHeadBlk &p = b.ihb[1];
  EXPECT_EQ(data_of(p), (std::vector<float>{3, 2, 1, 6, 5, 4}));
  EXPECT_EQ(std::vector<float>(p.VarDat, p.VarDat + 6),
            (std::vector<float>{30, 20, 10, 60, 50, 40}));
  EXPECT_EQ(p.Orientation.V, 1);
  EXPECT_FLOAT_EQ(p.Center[1].V, 2 * 0.5f + 3 - 1.25f);
  EXPECT_FLOAT_EQ(p.Center[2].V, 0.75f);
  EXPECT_FLOAT_EQ(p.Offset[1].V, 0.5f);
}

// Orientation 5 (axes exchanged) to 1: the array is transposed and every
// per-axis value changes places; no variance array.
TEST(VornImageGeo, SwappedAxesExchangeTheirValues) {
  Blocks b(2);
  make_image(b.ihb, 1, 5, false);
  ASSERT_EQ(transform(b, 1), Success);
  const ImgHeadBlk &p = b.ihb[1];
  EXPECT_EQ(p.Dim[1], 2);
  EXPECT_EQ(p.Dim[2], 3);
  EXPECT_EQ(data_of(p), (std::vector<float>{1, 4, 2, 5, 3, 6}));
  EXPECT_EQ(p.VarDat, nullptr);
  EXPECT_FLOAT_EQ(p.Offset[1].V, -1.0f);
  EXPECT_FLOAT_EQ(p.Offset[2].V, 0.5f);
  EXPECT_FLOAT_EQ(p.Center[1].V, 0.75f);
  EXPECT_FLOAT_EQ(p.Center[2].V, 1.25f);
  EXPECT_FLOAT_EQ(p.BinSiz[1].V, 3.0f);
  EXPECT_FLOAT_EQ(p.BinSiz[2].V, 2.0f);
  EXPECT_FLOAT_EQ(p.PixSiz[1].V, 2e-4f);
  EXPECT_FLOAT_EQ(p.PixSiz[2].V, 1e-4f);
  EXPECT_EQ(p.Orientation.V, 1);
}

// Absent images are left alone; an invalid orientation stops with the
// geometry library's text after the images before it were transformed.
TEST(VornImageGeo, FailureStopsAtTheFailingImage) {
  Blocks b(3);
  make_image(b.ihb, 0, 2, false);
  make_image(b.ihb, 1, 99, false);
  EXPECT_EQ(transform(b, 1), Failed);
  EXPECT_EQ(data_of(b.ihb[0]), (std::vector<float>{3, 2, 1, 6, 5, 4}));
  EXPECT_EQ(data_of(b.ihb[1]), (std::vector<float>{1, 2, 3, 4, 5, 6}));
  char text[256];
  sx_errval2str(text, sizeof text, SX_INVALID_ORIENTATION);
  std::string report = vorntest::report_of(Failed);
  EXPECT_NE(report.find(text), std::string::npos) << report;
  EXPECT_NE(report.find("vorn_tf_all_images"), std::string::npos) << report;
}

} // namespace
