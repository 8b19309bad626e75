// The processing elements' common classes: CElement, the root, with its
// downstream links, and CFilter, which adds a queue of waiting frames.
//
// The scheduler drives them by readiness: it asks HasWork, then whether
// every linked element CanAccept a frame, and only then calls Run, which
// moves one frame one step by handing it to each link's Receive.
#pragma once

#include <cstdint>

#include "pipeline/frame_queue.h"
#include "pipeline/video_frame.h"

class CElement {
 public:
  static constexpr uint16_t kMaxLinks = 30;

  CElement() = default;
  CElement(const CElement&) = delete;
  CElement& operator=(const CElement&) = delete;

  // Deleting an element releases what it owns. Default: nothing.
  // Called by the scene's DeleteAll.
  virtual ~CElement() = default;
  // Acquires what the element needs to run; non-zero when started.
  // Default: returns 1. Called in scene order by StartAll.
  virtual int Start() { return 1; }
  // Ends the element's work. Default: nothing. Called in reverse scene order
  // by StopAll and the start's roll-back, before any Close.
  virtual void Stop() {}
  // Releases what Start acquired. Default: nothing. Called in reverse scene
  // order after every Stop.
  virtual void Close() {}
  // Non-zero when one more frame may be handed to Receive now.
  // Default: 0, so an element that does not replace it is never fed by an
  // element that checks. Called by an upstream element's AllLinksCanAccept.
  virtual int CanAccept() { return 0; }
  // Non-zero when Run would move a frame now. Default: 0, so the scheduler
  // never runs the element. Called by the scheduler.
  virtual int HasWork() { return 0; }
  // Takes a frame from upstream. Default: ignores it. The result is not used
  // by Forward. Called by an upstream element's Forward.
  virtual int Receive(VideoFrame* frame) {
    (void)frame;
    return 0;
  }
  // Moves one frame one step. Default: nothing. Called by the scheduler when
  // HasWork and AllLinksCanAccept both hold.
  virtual void Run() {}

  // Adds a downstream element (the same one may be linked more than once
  // and is then fed once per link). 0 when all 30 links are used.
  int Link(CElement* downstream);
  // Asks each link's CanAccept in link order; 0 at the first refusal
  // (the rest are not asked), 1 otherwise (also without links).
  int AllLinksCanAccept();
  // Hands the frame to every link: refCount + 1, then Receive, per link;
  // finally refCount - 1 for the sender's own hold.
  void Forward(VideoFrame* frame);

  uint16_t GetLinkCount() const { return linkCount; }
  CElement* GetLink(uint16_t index) const { return index < linkCount ? links[index] : nullptr; }

 protected:
  CElement* links[kMaxLinks] = {};
  uint16_t linkCount = 0;
};

// An element that processes each frame on arrival and queues it for its own
// next Run.
class CFilter : public CElement {
 public:
  // Always starts.
  int Start() override;
  // 1 while the queue has room.
  int CanAccept() override { return queue.IsFull() ? 0 : 1; }
  // 1 while the queue holds a frame.
  int HasWork() override { return queue.IsEmpty() ? 0 : 1; }
  // OnReceive, then queue the frame; 1 when queued, 0 when the queue was full.
  int Receive(VideoFrame* frame) override;
  // Forwards the oldest queued frame; nothing when the queue is empty.
  void Run() override;
  // The per-frame processing, done in place on the frame's buffers as it
  // arrives. Default: nothing. The result is not used. Replace it in every
  // filter that changes or measures frames.
  virtual int OnReceive(VideoFrame* frame) {
    (void)frame;
    return 0;
  }

 protected:
  CFrameQueue queue;
};
