/*
 * VornDefinition.h: definitions shared by the framework's modules and the
 * programs built on it: the standard header keys, their fixed values and a
 * few physical constants.
 * SPDX-License-Identifier: MIT
 */
#ifndef VORNPACK_VORNDEFINITION_H
#define VORNPACK_VORNDEFINITION_H

#include "vornpack/VornExport.h"

VORNPACK_BEGIN_DECLS

/* A block given this file name opens as a dummy stream: no file, nothing
 * read or written, its images filled with the dummy value. */
#define DUMMYFILENAME "/dev/null"

/* Version of the framework's header conventions, written into every output
 * header under the key "VornDataVersion". */
#define VORNDATAVERSION "2.40"

/* ---- Header keys that the framework reads and writes ----------------------
 * Written in this order by the image writer (VornImage.h). */
#define KVornDataVersion "VornDataVersion"
#define KDummy "Dummy"
#define KDDummy "DDummy"
#define KOffset_1 "Offset_1"
#define KOffset_2 "Offset_2"
#define KCenter_1 "Center_1"
#define KCenter_2 "Center_2"
#define KBinSiz_1 "BSize_1"
#define KBinSiz_2 "BSize_2"
#define KPixSiz_1 "PSize_1"
#define KPixSiz_2 "PSize_2"
#define KSampleDistance "SampleDistance"
#define KWaveLength "WaveLength"
#define KDetRot_1 "DetectorRotation_1" /* written in degrees ("_deg") */
#define KDetRot_2 "DetectorRotation_2"
#define KDetRot_3 "DetectorRotation_3"
#define KTitle "Title"
#define KTime "Time"
#define KOrientation "RasterOrientation"
#define KProjection "ProjectionType"
#define KAxisType_1 "AxisType_1"
#define KAxisType_2 "AxisType_2"

/* Values of "ProjectionType" and of "AxisType_1", "AxisType_2". */
#define VProjectionVorn "Vorn"
#define VProjectionWaxs "Waxs"
#define VAxisTypeDistance "Distance"
#define VAxisTypeAngle "Angle"
#define VAxisTypeNumerator "Numerator"

/* Unit of the detector rotations in a header. */
#define VDetRotUnit "deg"

/* ---- Header keys of the frame conversion ----------------------------------- */
#define KHScaler "HS32" /* scaler keys: KHScaler KHC "01", ... */
#define KHC "C"
#define KHFrame "HMFrame"
#define KHFile "HMFile"
#define KHDeltaTime "HMDeltaTime"
#define KValueTime "ExposureTime"
#define KValueI0 "Intensity0"
#define KValueI1 "Intensity1"

/* ---- Reserved header keys, not used by this program ------------------------ */
#define KImage "Image"
#define KGeneral "General"
#define KHScalerLen "HS32Len"
#define KHScalerDepth "HS32Depth"
#define KHN "N"
#define KHZ "Z"
#define KHF "F"
#define KDetectorPosition "DetectorPosition"
#define KDetectorType "DetectorName"
#define KExperimentInfo "ExperimentInfo"
#define KMachineInfo "MachineInfo"
#define KOpticsInfo "OpticsInfo"
#define KStationInfo "StationInfo"
#define KProposalInfo "Proposal"
#define KHFraming "HMFraming"
#define KHStartTime "HMStartTime"
#define KHScalerI0 "HSI0"
#define KHScalerI1 "HSI1"
#define KHScalerAnode "HSAnode"
#define KHScalerTime "HSTime"
#define KHScalerI0S "HSI0S"
#define KHScalerI1S "HSI1S"
#define KHScalerAnodeS "HSAnodeS"
#define KHScalerTimeS "HSTimeS"
#define KSubTitle "SubTitle"
#define KValueAnode "Anode"
#define KDisplaced "Displaced"

/* ---- Constants -------------------------------------------------------------- */

/* Classical electron radius (m). */
#define RELECTRON 2.81794e-15
#define VORN_PI 3.1415926535897932384626

VORNPACK_END_DECLS

#endif /* VORNPACK_VORNDEFINITION_H */
