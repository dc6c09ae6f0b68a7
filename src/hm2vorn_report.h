/*
 * hm2vorn_report.h: what hm2vorn says about a conversion besides the lines
 * of the image loop: the quiet mode (+q) with its one self-updating
 * progress line on a terminal, and the closing summary line.
 * SPDX-License-Identifier: MIT
 */
#ifndef HM2VORN_REPORT_H
#define HM2VORN_REPORT_H

/* Starts the clock of the conversion.  A quiet run silences the progress
 * lines of the image loop and of the per-frame function and, when the
 * standard output is a terminal, shows one progress line instead: frames
 * done of the total (when known), the rate and the time left. */
void report_start(bool quiet);

/* Ends the progress line and prints the closing summary on the standard
 * output, one line: frames converted, images written, the output file(s),
 * the bytes they gained, seconds and MB/s, and the frames missing; files
 * that the run made without an image and removed (ImageLoopRemoveEmpty)
 * are named as such. */
void report_summary(long frames_converted);

#endif /* HM2VORN_REPORT_H */
