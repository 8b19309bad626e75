/*
 * Keeps its working images in State, so that frames of one size reuse the same storage. Each Run
 * leaves its grey image behind as the reference for the next, so frames must come in order and the
 * first one is compared with black.
 */
#include "opencv_chain.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

struct OpenCvChain::State {
  int width, height, code, type;
  double threshold;
  cv::Mat gray, previous, diff, binary, sum, mask, kernel;
};

OpenCvChain::OpenCvChain(int32_t width, int32_t height, PixelFormatType format, uint8_t threshold) : state_(new State) {
  cv::setNumThreads(1);
  State& s = *state_;
  s.width = width;
  s.height = height;
  s.threshold = threshold;
  s.code = format == PF_RGB555 ? cv::COLOR_BGR5552GRAY
                               : (format == PF_RGB565 ? cv::COLOR_BGR5652GRAY : cv::COLOR_BGR2GRAY);
  s.type = format == PF_RGB24 ? CV_8UC3 : CV_8UC2;
  s.previous = cv::Mat::zeros(height, width, CV_8UC1);
  s.kernel = cv::Mat::ones(3, 1, CV_32F);
}

OpenCvChain::~OpenCvChain() = default;

void OpenCvChain::Run(const uint8_t* pixels) {
  State& s = *state_;
  const cv::Mat src(s.height, s.width, s.type, const_cast<uint8_t*>(pixels));
  cv::cvtColor(src, s.gray, s.code);
  cv::absdiff(s.gray, s.previous, s.diff);
  cv::threshold(s.diff, s.binary, s.threshold, 1, cv::THRESH_BINARY);
  cv::sepFilter2D(s.binary, s.sum, CV_8U, s.kernel, s.kernel, cv::Point(-1, -1), 0, cv::BORDER_CONSTANT);
  // The sum of nine 0/1 cells passes from 5 up. Cells outside the image count as 0, so a corner,
  // with four cells inside, never passes.
  cv::threshold(s.sum, s.mask, 4, 255, cv::THRESH_BINARY);
  // Exchanges the matrix headers; no pixels are copied.
  cv::swap(s.gray, s.previous);
}

const uint8_t* OpenCvChain::Mask() const { return state_->mask.data; }
