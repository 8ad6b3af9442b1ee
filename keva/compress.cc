#include "compress.h"

#include <cerrno>
#include <cstring>

#include "byte_stream.h"
#include "format.h"
#include "group_writer.h"
#include "header.h"
#include "input_window.h"
#include "lazy_parse.h"
#include "minlen_choice.h"
#include "optimal_parse.h"
#include "selfextract/check.h"

namespace keva {
namespace {

/// Reads one more byte after the expected end, to tell a file that grew.
bool HasMoreBytes(FILE* in) {
  return fgetc(in) != EOF;
}

std::string ReadError(const InputWindow& w) {
  return std::string("read error: ") + std::strerror(w.error);
}

/// Runs the chosen parse over the input from its start.
void RunParse(ParseJob& job, const LevelParams& params) {
  if (params.parse == Parse::kOptimal) {
    OptimalParse(job, params.depth);
  } else {
    LazyParse(job, params.depth, params.parse == Parse::kLazy);
  }
}

/// The first pass of the levels that choose MinLen; false on a read error.
bool FindBestMinLen(FILE* in, const LevelParams& params, InputWindow& w, ParseJob& job, int* minLen,
                    std::string* error) {
  long startPos = ftell(in);
  InitInput(w, in, kInputWindowBytes);
  *minLen = ChooseMinLen(job, params.depth);
  if (w.failed) return *error = ReadError(w), false;
  if (startPos < 0 || fseek(in, startPos, SEEK_SET) != 0)
    return *error = std::string("cannot read the input twice: ") + std::strerror(errno), false;
  return true;
}

/// The record after the coded stream. For an empty original a decoder reads
/// one flag byte before it stops, so one is written: the record then stands
/// exactly where every decoder ends.
void PutRecord(ByteWriter& bw, const RecordOptions& record, uint64_t size,
               const std::vector<uint8_t>& head, const selfextract::Check& dataCheck) {
  if (size == 0) PutByte(bw, 0);
  uint32_t headerCrc = selfextract::Crc32c(0, head.data(), uint32_t(head.size()));
  std::vector<uint8_t> bytes = EncodeRecord(record, Produced(bw), headerCrc, dataCheck);
  PutBytes(bw, bytes.data(), bytes.size());
}

}  // namespace

LevelParams ParamsForLevel(int level) {
  // Deeper searches pay less and less: from level 7 on the parse is optimal,
  // which finds a match at every position and costs more than the depth.
  static constexpr LevelParams kLevels[kMaxLevel] = {
      {Parse::kGreedy, 4},   {Parse::kGreedy, 8},     {Parse::kGreedy, 16},
      {Parse::kLazy, 16},    {Parse::kLazy, 32},      {Parse::kLazy, 64},
      {Parse::kOptimal, 64}, {Parse::kOptimal, 1024}, {Parse::kOptimal, 4096, 2, true},
  };
  // Any other number gets the top level.
  return level >= kMinLevel && level < kMaxLevel ? kLevels[level - 1] : kLevels[kMaxLevel - 1];
}

CompressResult Compress(FILE* in, uint64_t size, const std::string& name, FILE* out,
                        const LevelParams& params, const RecordOptions& record,
                        const CompressProgress& progress) {
  CompressResult r;
  if (size > kMaxOrigSize) return r.error = "too large for KEVA (4 GiB or more)", r;
  if (name.size() > size_t(kMaxNameBytes))
    return r.error = "recorded name longer than 255 bytes", r;
  int passes = params.chooseMinLen ? 2 : 1;
  uint64_t total = size * passes;
  InputWindow w;
  ParseJob job{&w, size, params.minLen, nullptr, nullptr};
  if (progress) job.progress = [&](uint64_t done) { progress(done, total); };
  if (params.chooseMinLen && !FindBestMinLen(in, params, w, job, &job.minLen, &r.error)) return r;
  if (progress) job.progress = [&](uint64_t done) { progress(done + size * (passes - 1), total); };

  ByteWriter bw;
  InitWriter(bw, out);
  std::vector<uint8_t> head = EncodeHeader(Header{uint32_t(size), name, uint8_t(job.minLen)});
  PutBytes(bw, head.data(), head.size());
  GroupWriter g;
  InitGroupWriter(g, &bw);
  job.out = &g;
  InitInput(w, in, kInputWindowBytes);
  RunParse(job, params);
  FinishGroups(g);
  if (w.failed) return r.error = ReadError(w), r;
  if (HeldEnd(w) < size) return r.error = "file shrank while it was read", r;
  if (HeldEnd(w) > size || HasMoreBytes(in)) return r.error = "file grew while it was read", r;
  if (record.write) PutRecord(bw, record, size, head, w.check);
  if (!Flush(bw)) {
    r.outputFailed = true;
    return r.error = std::string("write error: ") + std::strerror(bw.error), r;
  }
  r.ok = true;
  r.outBytes = Produced(bw);
  r.minLen = job.minLen;
  r.literals = g.literals;
  r.references = g.references;
  return r;
}

}  // namespace keva
