// Elements for tests: they record what was asked of them, answer as told,
// and can stand in for a video source or a display.
#pragma once

#include <string>
#include <vector>

#include "pipeline/element.h"

namespace hvtest {

// A shared record of calls, "Start 1", "Stop 3", "Run 2", ...
using Trace = std::vector<std::string>;

class TracingElement : public CElement {
 public:
  TracingElement(Trace* trace, int id) : trace_(trace), id_(id) {}
  ~TracingElement() override { Note("Delete"); }
  int Start() override {
    Note("Start");
    return startResult;
  }
  void Stop() override { Note("Stop"); }
  void Close() override { Note("Close"); }
  int CanAccept() override {
    Note("CanAccept");
    return canAccept;
  }
  int HasWork() override {
    Note("HasWork");
    return hasWork;
  }
  int Receive(VideoFrame* frame) override {
    Note("Receive");
    received.push_back(frame);
    refCountsSeen.push_back(frame->refCount);
    return 1;
  }
  void Run() override {
    Note("Run");
    if (onRun) onRun(this);
  }

  void (*onRun)(TracingElement*) = nullptr;
  int startResult = 1;
  int canAccept = 1;
  int hasWork = 0;
  std::vector<VideoFrame*> received;
  std::vector<int> refCountsSeen;
  using CElement::Forward;

 private:
  void Note(const char* what) {
    if (trace_) trace_->push_back(std::string(what) + " " + std::to_string(id_));
  }
  Trace* trace_;
  int id_;
};

// Hands out one frame per Run from a list it was given; the device's count is 1.
class TestSource : public CElement {
 public:
  explicit TestSource(VideoFrame* frame) : frame_(frame) {}
  int HasWork() override { return pending; }
  void Run() override {
    pending = 0;
    frame_->refCount = 1;
    Forward(frame_);
  }
  int pending = 1;

 private:
  VideoFrame* frame_;
};

// Consumes frames as the display does: draws nothing and gives up its hold.
class TestSink : public CElement {
 public:
  int CanAccept() override { return accepting; }
  int Receive(VideoFrame* frame) override {
    ++frames;
    lastRefCount = --frame->refCount;
    return lastRefCount;
  }
  int accepting = 1;
  int frames = 0;
  int lastRefCount = -100;
};

}  // namespace hvtest
