/*
 * Fans frames out to linked elements under a reference count, with a filter's queue holding each
 * frame between its Receive and its next Run.
 */
#include "pipeline/element.h"

int CElement::Link(CElement* downstream) {
  if (linkCount >= kMaxLinks) return 0;
  links[linkCount++] = downstream;
  return 1;
}

int CElement::AllLinksCanAccept() {
  for (uint16_t i = 0; i < linkCount; ++i) {
    if (links[i]->CanAccept() == 0) return 0;
  }
  return 1;
}

void CElement::Forward(VideoFrame* frame) {
  for (uint16_t i = 0; i < linkCount; ++i) {
    frame->refCount += 1;
    links[i]->Receive(frame);
  }
  // Dropped last, so the sender's hold covers the whole loop.
  frame->refCount -= 1;
}

int CFilter::Start() {
  CElement::Start();
  return 1;
}

int CFilter::Receive(VideoFrame* frame) {
  OnReceive(frame);
  return queue.Push(frame);
}

void CFilter::Run() {
  if (VideoFrame* frame = queue.Pop()) Forward(frame);
}
