#include "keva/compress.h"

#include <malloc.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <vector>

#include "format/check.h"
#include "format/header.h"
#include "format/stream.h"
#include "keva/byte_stream.h"
#include "keva/group_writer.h"
#include "keva/header.h"
#include "keva/input_window.h"
#include "keva/lazy_parse.h"
#include "keva/minlen_choice.h"
#include "keva/optimal_parse.h"

namespace keva {
namespace {

/// Reads one more byte after the expected end, to tell a file that grew.
bool HasMoreBytes(FILE* in) {
  return fgetc(in) != EOF;
}

std::string ReadError(const InputWindow& w) {
  return std::string("read error: ") + std::strerror(w.error);
}

/// Inputs larger than this are parsed in pieces of this size, each on its
/// own with the history before it, so that threads can take them; where the
/// pieces begin depends on nothing but the input, so neither does the stream.
/// A parse that stops at a piece's end and starts anew costs next to nothing
/// (the optimal parse settles its path a block at a time anyway).
constexpr uint64_t PieceBytes = 4 << 20;

/// A piece of the input: the history before it, then its own bytes.
struct Piece {
  std::vector<uint8_t> bytes;
  uint64_t history = 0;  ///< bytes of history in front of its own
  bool last = false;     ///< it ends the file
};

/// What a parse of one piece wrote: its own coded stream, which the file's
/// group writer takes item by item.
struct PieceItems {
  std::unique_ptr<char, void (*)(void*)> stream{nullptr, free};  ///< as open_memstream made it
  uint64_t items = 0;
};

/// A job over a piece held in memory, through a window of its own.
struct PieceJob {
  FILE* file = nullptr;
  InputWindow window;
  ParseJob job;
};

void StartPieceJob(PieceJob& p, const Piece& piece, int minLen) {
  p.file = fmemopen(const_cast<uint8_t*>(piece.bytes.data()), piece.bytes.size(), "rb");
  InitInput(p.window, p.file, InputWindowBytes);
  p.job = ParseJob{&p.window, piece.bytes.size(), minLen, nullptr, nullptr};
  p.job.start = piece.history;
  p.job.fileEnd = piece.last;
}

/// Runs the chosen parse over the input from its start.
void RunParse(ParseJob& job, const LevelParams& params) {
  if (params.parse == Parse::Optimal) {
    OptimalParse(job, params.depth);
  } else {
    LazyParse(job, params.depth, params.parse == Parse::Lazy);
  }
}

/// The first pass of the levels that choose MinLen; false on a read error.
bool FindBestMinLen(FILE* in, const LevelParams& params, InputWindow& w, ParseJob& job, int* minLen,
                    std::string* error) {
  long startPos = ftell(in);
  InitInput(w, in, InputWindowBytes);
  *minLen = ChooseMinLen(job, params.depth);
  if (w.failed) return *error = ReadError(w), false;
  if (startPos < 0 || fseek(in, startPos, SEEK_SET) != 0)
    return *error = std::string("cannot read the input twice: ") + std::strerror(errno), false;
  return true;
}

PieceItems ParsePiece(const Piece& piece, const LevelParams& params, int minLen) {
  PieceJob p;
  StartPieceJob(p, piece, minLen);
  char* mem = nullptr;
  size_t memLen = 0;  // not needed: the items are counted
  FILE* sink = open_memstream(&mem, &memLen);
  ByteWriter bw;
  InitWriter(bw, sink);
  GroupWriter g;
  InitGroupWriter(g, &bw);
  p.job.out = &g;
  RunParse(p.job, params);
  FinishGroups(g);
  Flush(bw);
  fclose(sink);
  fclose(p.file);
  PieceItems items;
  items.stream.reset(mem);  // kept as it is: a copy would hold the piece's stream twice
  items.items = g.literals + g.references;
  return items;
}

MinLenTotals WeighPiece(const Piece& piece, const LevelParams& params) {
  PieceJob p;
  StartPieceJob(p, piece, 2);
  MinLenTotals totals = CostsOfMinLens(p.job, params.depth);
  fclose(p.file);
  return totals;
}

/// The references of a group whose flag byte is flag: its bits that are set,
/// from a table, as the processors without a popcount instruction that the
/// program is built for would otherwise count them in a library call.
int References(unsigned flag) {
  static constexpr auto Ones = [] {
    std::array<uint8_t, 256> t{};
    for (int v = 1; v < 256; ++v) t[size_t(v)] = uint8_t(t[size_t(v >> 1)] + (v & 1));
    return t;
  }();
  return Ones[flag & 0xFF];
}

/// Bytes of the first n items of a group whose flag byte is flag.
size_t ItemBytes(uint8_t flag, int n) {
  return size_t(n + References(unsigned(flag) >> (format::ItemsPerGroup - n)));
}

/// Hands a piece's items, read back from its stream, to the file's writer.
/// A whole group of the piece fills the writer's open group and opens the
/// next with the rest, by its flag bits moved and its bytes copied.
void TakeItems(GroupWriter& g, const PieceItems& items) {
  const uint8_t* s = reinterpret_cast<const uint8_t*>(items.stream.get());
  uint64_t left = items.items;
  for (; left >= uint64_t(format::ItemsPerGroup); left -= format::ItemsPerGroup) {
    uint8_t flag = *s++;
    int open = g.items, fill = format::ItemsPerGroup - open;
    size_t head = ItemBytes(flag, fill), all = ItemBytes(flag, format::ItemsPerGroup);
    g.group[0] = uint8_t(g.group[0] | flag >> open);
    std::memcpy(g.group + g.bytes, s, head);
    PutBytes(*g.out, g.group, size_t(g.bytes) + head);
    g.group[0] = uint8_t(flag << fill);
    std::memcpy(g.group + 1, s + head, all - head);
    g.bytes = int(1 + all - head);
    g.references += uint64_t(References(flag));
    g.literals += uint64_t(format::ItemsPerGroup - References(flag));
    s += all;
  }
  if (left == 0) return;
  uint8_t flag = *s++;  // the piece's last group, of fewer items
  for (int bit = 7; left > 0; --bit, --left) {
    if (flag >> bit & 1) {
      PutReference(g, s[0] >> 4, (s[0] & 0x0F) << 8 | s[1]);
      s += 2;
    } else {
      PutLiteral(g, *s++);
    }
  }
}

/// Reads the size bytes of in piece by piece, runs work on each, at most
/// threads at once, and gives take the results in order. check receives the
/// bytes read; false, with error set, when the file shrank, grew or failed.
template <class Result>
bool ForEachPiece(FILE* in, uint64_t size, int threads,
                  const std::function<Result(const Piece&)>& work,
                  const std::function<void(Result&, uint64_t done)>& take, format::Check* check,
                  std::string* error) {
  std::deque<std::future<Result>> running;
  std::deque<uint64_t> ends;
  std::vector<uint8_t> before;  // the history for the next piece
  bool ok = true;
  for (uint64_t at = 0; at < size && ok;) {
    auto piece = std::make_shared<Piece>();
    uint64_t n = std::min(PieceBytes, size - at);
    piece->history = before.size();
    piece->bytes = before;
    piece->bytes.resize(before.size() + n);
    size_t got = fread(piece->bytes.data() + before.size(), 1, n, in);
    if (got < n) {
      *error = ferror(in) ? std::string("read error: ") + std::strerror(errno)
                          : "file shrank while it was read";
      ok = false;
      break;
    }
    format::AddToCheck(*check, piece->bytes.data() + before.size(), uint32_t(n));
    at += n;
    piece->last = at == size;
    before.assign(
        piece->bytes.end() - std::min<uint64_t>(piece->bytes.size(), format::HistoryBytes),
        piece->bytes.end());
    running.push_back(std::async(std::launch::async, [piece, &work] { return work(*piece); }));
    ends.push_back(at);
    while (running.size() >= size_t(std::max(threads, 1))) {
      Result r = running.front().get();
      take(r, ends.front());
      running.pop_front();
      ends.pop_front();
    }
  }
  for (; !running.empty(); running.pop_front(), ends.pop_front()) {
    Result r = running.front().get();
    if (ok) take(r, ends.front());
  }
  if (ok && HasMoreBytes(in)) *error = "file grew while it was read", ok = false;
  return ok;
}

/// The record after the coded stream. For an empty original a decoder reads
/// one flag byte before it stops, so one is written: the record then stands
/// exactly where every decoder ends.
void PutRecord(ByteWriter& bw, const RecordOptions& record, uint64_t size,
               const std::vector<uint8_t>& head, const format::Check& dataCheck) {
  if (size == 0) PutByte(bw, 0);
  uint32_t headerCrc = format::Crc32c(0, head.data(), uint32_t(head.size()));
  std::vector<uint8_t> bytes = EncodeRecord(record, Produced(bw), headerCrc, dataCheck);
  PutBytes(bw, bytes.data(), bytes.size());
}

/// Compress for an input of more than one piece: the MinLen, when the level
/// chooses it, from the costs of every piece added up; then the pieces'
/// items in order.
CompressResult CompressInPieces(FILE* in, uint64_t size, const std::string& name, FILE* out,
                                const LevelParams& params, const RecordOptions& record,
                                const CompressProgress& progress) {
  CompressResult r;
  // The pieces' buffers are mapped and given back whole, so that memory
  // holds the pieces under way and no more however long the input: the C
  // library would otherwise raise its threshold for that after the first
  // free and take them from a heap that only grows.
  mallopt(M_MMAP_THRESHOLD, 256 << 10);
  int passes = params.chooseMinLen ? 2 : 1;
  int minLen = params.minLen;
  format::Check check;
  if (params.chooseMinLen) {
    long startPos = ftell(in);
    MinLenTotals sum = {};
    format::StartCheck(check);
    bool ok = ForEachPiece<MinLenTotals>(
        in, size, params.threads, [&](const Piece& p) { return WeighPiece(p, params); },
        [&](MinLenTotals& t, uint64_t done) {
          for (size_t k = 0; k < sum.size(); ++k) sum[k] += t[k];
          if (progress) progress(done, size * passes);
        },
        &check, &r.error);
    if (!ok) return r;
    minLen = BestMinLen(sum);
    if (startPos < 0 || fseek(in, startPos, SEEK_SET) != 0)
      return r.error = std::string("cannot read the input twice: ") + std::strerror(errno), r;
  }
  ByteWriter bw;
  InitWriter(bw, out);
  std::vector<uint8_t> head = EncodeHeader(Header{uint32_t(size), name, uint8_t(minLen)});
  PutBytes(bw, head.data(), head.size());
  GroupWriter g;
  InitGroupWriter(g, &bw);
  format::StartCheck(check);
  bool ok = ForEachPiece<PieceItems>(
      in, size, params.threads, [&](const Piece& p) { return ParsePiece(p, params, minLen); },
      [&](PieceItems& items, uint64_t done) {
        TakeItems(g, items);
        if (progress) progress(done + size * (passes - 1), size * passes);
      },
      &check, &r.error);
  if (!ok) return r;
  FinishGroups(g);
  if (record.write) PutRecord(bw, record, size, head, check);
  if (!Flush(bw)) return r.error = std::string("write error: ") + std::strerror(bw.error), r;
  r.ok = true;
  r.outBytes = Produced(bw);
  r.minLen = minLen;
  r.literals = g.literals;
  r.references = g.references;
  return r;
}

}  // namespace

LevelParams ParamsForLevel(int level) {
  // Deeper searches pay less and less: from level 7 on the parse is optimal,
  // which finds a match at every position and costs more than the depth.
  static constexpr LevelParams Levels[MaxLevel] = {
      {Parse::Greedy, 4},   {Parse::Greedy, 8},     {Parse::Greedy, 16},
      {Parse::Lazy, 16},    {Parse::Lazy, 32},      {Parse::Lazy, 64},
      {Parse::Optimal, 64}, {Parse::Optimal, 1024}, {Parse::Optimal, 4096, 2, true},
  };
  // Any other number gets the top level.
  return level >= MinLevel && level < MaxLevel ? Levels[level - 1] : Levels[MaxLevel - 1];
}

CompressResult Compress(FILE* in, uint64_t size, const std::string& name, FILE* out,
                        const LevelParams& params, const RecordOptions& record,
                        const CompressProgress& progress) {
  CompressResult r;
  if (size > format::MaxOrigSize) return r.error = "too large for KEVA (4 GiB or more)", r;
  if (name.size() > size_t(format::MaxNameBytes))
    return r.error = "recorded name longer than 255 bytes", r;
  int passes = params.chooseMinLen ? 2 : 1;
  uint64_t total = size * passes;
  if (size > PieceBytes) return CompressInPieces(in, size, name, out, params, record, progress);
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
  InitInput(w, in, InputWindowBytes);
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
