// Drawing calls made on several threads (gfxDrawCalls).
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/parallel_parts.h"
#include "platform/gfx.h"
#include "platform/gfx_internal.h"
#include "platform/stroke_font.h"

namespace {

using namespace gfx_detail;

// Calls drawn on several threads. Each run's calls become ops on a thread of its own, the
// texts found in the picture caches, which are only read there (texts not yet pictured are
// made afterwards, on the calling thread). The ops are then sorted into bands of rows and
// each band is written by one thread, applying its ops in the calls' order, so every pixel
// sees the same writes in the same order as the calls made one by one.
namespace calls {

constexpr size_t kFewCalls = 8192;  // made one by one
constexpr int64_t kBandRows = 8;
constexpr unsigned kMostThreads = 8;

// Trivial, so that a band's copies are not written twice (once with zeros).
struct Op {
    enum class Kind : uint8_t { Line, Picture, Bitmap, Unpictured };
    Kind kind;
    uint8_t ink;
    int16_t firstBand;   // the bands it reaches, worked out as it is made; first > last: none
    int32_t a, b, c, d;  // line: viewport points; else the absolute corner, and a picture's
                         // height in d
    int16_t lastBand;
    const void* data;    // the picture, or the text (c bytes)
};
static_assert(sizeof(Op) == 32);

// The settings every call of one gfxDrawCalls shares.
struct Setting {
    const GraphicsDevice& g;
    Rect clip;
    int64_t left, top;  // viewport origin
    bool xorMode, bitmapFont;
    int fontIndex, size, scale;
    int64_t across;  // a stroked text's height
    uint16_t pattern;
    int thickness;
    bool thinSolid;  // one-pixel solid lines
};

bool outside(const Setting& s, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    return empty(intersect({x0, y0, x1, y1}, s.clip));
}

// Rows an op may write.
void opRows(const Setting& s, const Op& op, int64_t& y0, int64_t& y1) {
    switch (op.kind) {
        case Op::Kind::Line: {  // a thick line reaches one row further, a thin one only its own
            const int64_t reach = s.thickness == kThickWidth ? 1 : 0;
            y0 = s.top + std::min(op.b, op.d) - reach;
            y1 = s.top + std::max(op.b, op.d) + reach;
            return;
        }
        case Op::Kind::Picture:
            y0 = op.b;
            y1 = int64_t{op.b} + op.d - 1;
            return;
        default:
            y0 = op.b;
            y1 = op.b + 8 * int64_t{s.scale} - 1;
            return;
    }
}

// The bands an op reaches, as [first, last]; first > last when none.
void opBands(const Setting& s, const Op& op, int64_t& first, int64_t& last) {
    int64_t y0 = 0, y1 = 0;
    opRows(s, op, y0, y1);
    y0 = std::max(y0, s.clip.y0);
    y1 = std::min(y1, s.clip.y1);
    first = (y0 - s.clip.y0) / kBandRows;
    last = y0 <= y1 ? (y1 - s.clip.y0) / kBandRows : first - 1;
}


// Where a run's ops go: one list in the calls' order, or a list for each band the op reaches
// (the bands' writers then read only their own ops, in the calls' order).
struct InOrder {
    std::vector<Op>& ops;
    void add(const Op& op) { ops.push_back(op); }
};
struct ByBand {
    std::vector<std::vector<Op>>& bands;
    void add(const Op& op) {
        if (op.firstBand == op.lastBand) {  // most ops of a large picture
            bands[static_cast<size_t>(op.firstBand)].push_back(op);
            return;
        }
        for (int band = op.firstBand; band <= op.lastBand; ++band)
            bands[static_cast<size_t>(band)].push_back(op);
    }
};

// An op with the bands it reaches.
template <class Sink>
void push(const Setting& s, Sink& ops, Op op) {
    int64_t first, last;
    opBands(s, op, first, last);
    op.firstBand = static_cast<int16_t>(first);
    op.lastBand = static_cast<int16_t>(last);
    ops.add(op);
}

// The op of a pictured text, or nothing when it lies outside the clip.
template <class Sink>
void addPicture(const Setting& s, int x, int y, const StrokeTextPicture& pic, uint8_t ink,
                Sink& ops) {
    int64_t gx, gy;
    pictureCorner(s.g, x, y, pic, s.across, gx, gy);
    if (pic.bits.empty() || outside(s, gx, gy, gx + pic.width - 1, gy + pic.height - 1)) return;
    push(s, ops,
         {Op::Kind::Picture, ink, 0, static_cast<int32_t>(gx), static_cast<int32_t>(gy), 0,
          static_cast<int32_t>(pic.height), 0, &pic});
}

// The last text looked up: a stereo picture asks for each label twice in a row.
struct Memo {
    bool known = false;
    std::string_view text;
    const StrokeTextPicture* picture = nullptr;
};

// True when the text was not pictured yet.
template <class Sink>
bool addText(const Setting& s, const GfxCall& call, uint8_t ink, std::string& key, Memo& memo,
             Sink& ops) {
    const std::string_view text = call.textView();
    if (s.bitmapFont) {
        int64_t ax, ay;
        bitmapOrigin(s.g, call.a, call.b, text.size(), ax, ay);
        const int64_t along = int64_t{8} * s.scale * static_cast<int64_t>(text.size());
        if (outside(s, ax, ay, ax + along - 1, ay + 8 * s.scale - 1)) return false;
        push(s, ops,
             {Op::Kind::Bitmap, ink, 0, static_cast<int32_t>(ax), static_cast<int32_t>(ay), call.c,
              0, 0, text.data()});
        return false;
    }
    if (!memo.known || memo.text != text)
        memo = {true, text, findTextPicture(s.g, s.fontIndex, s.size, text, key)};
    if (memo.picture) {
        addPicture(s, call.a, call.b, *memo.picture, ink, ops);
        return false;
    }
    ops.add({Op::Kind::Unpictured, ink, 0, call.a, call.b, call.c, 0, -1, text.data()});  // no band
    return true;
}

// One run's ops, starting from the colour the runs before it left.
struct RunOps {
    size_t unpictured = 0;  // texts the caches did not have
    bool longText = false;  // a stroked text too long for a picture
};

template <class Sink>
RunOps runOps(const Setting& s, const std::vector<GfxCall>& run, uint8_t colour, Sink&& ops) {
    uint8_t ink = inkOf(s.g, colour);
    std::string key;
    RunOps result;
    Memo memo;
    for (const GfxCall& call : run) {
        switch (call.kind) {
            case GfxCall::Kind::Colour:
                ink = inkOf(s.g, call.a);
                break;
            case GfxCall::Kind::Line:
                push(s, ops,
                     {Op::Kind::Line, ink, 0, call.a, call.b, call.c, call.d, 0, nullptr});
                break;
            case GfxCall::Kind::Text:
            case GfxCall::Kind::ShortText:
                if (call.c <= 0) break;
                if (!s.bitmapFont && call.c > static_cast<int32_t>(kMostPictureText)) {
                    result.longText = true;
                    return result;
                }
                result.unpictured += addText(s, call, ink, key, memo, ops);
                break;
        }
    }
    return result;
}


bool inside(const Rect& r, int64_t x, int64_t y) {
    return x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1;
}

void writeOp(const Setting& s, const Op& op, const Target& target) {
    switch (op.kind) {
        case Op::Kind::Picture:
            copyPictureAt(target, op.a, op.b, *static_cast<const StrokeTextPicture*>(op.data));
            return;
        case Op::Kind::Line: {
            const int64_t x1 = s.left + op.a, y1 = s.top + op.b;
            const int64_t x2 = s.left + op.c, y2 = s.top + op.d;
            // A thin solid line of at most one step either way, wholly inside the clip,
            // writes its two ends and nothing else (drawLineAbs's pixels t = 0 and t = 1).
            if (s.thinSolid && std::llabs(x2 - x1) <= 1 && std::llabs(y2 - y1) <= 1 &&
                inside(target.clip, x1, y1) && inside(target.clip, x2, y2)) {
                uint8_t* const first = target.pixels + y1 * target.width + x1;
                uint8_t* const second = target.pixels + y2 * target.width + x2;
                if (target.xorMode) {
                    *first ^= target.ink;
                    if (second != first) *second ^= target.ink;
                } else {
                    *first = target.ink;
                    *second = target.ink;
                }
                return;
            }
            drawLineAbs(target, x1, y1, x2, y2, s.pattern, s.thickness);
            return;
        }
        default:
            bitmapRun(
                target, op.a, op.b,
                std::string_view(static_cast<const char*>(op.data), static_cast<size_t>(op.c)),
                s.scale, false);
            return;
    }
}

// Pictures the texts the caches did not have; false (nothing changed that matters) when
// that could start a cache again, which would take the pictures found earlier away.
bool pictureTheRest(GraphicsDevice& g, const Setting& s, std::vector<std::vector<Op>>& ops,
                    size_t unpictured) {
    if (unpictured == 0) return true;
    if (g.shortTextPictures.size() + unpictured >= kMostTextPictures ||
        g.strokeTextCache.size() + unpictured >= kMostTextPictures)
        return false;
    for (auto& run : ops) {
        std::vector<Op> keptOps;
        keptOps.reserve(run.size());
        InOrder kept{keptOps};
        for (const Op& op : run) {
            if (op.kind != Op::Kind::Unpictured) {
                kept.add(op);
                continue;
            }
            const std::string_view text(static_cast<const char*>(op.data),
                                        static_cast<size_t>(op.c));
            const StrokeTextPicture* pic = &textPicture(g, s.fontIndex, s.size, text);
            addPicture(s, op.a, op.b, *pic, op.ink, kept);
        }
        run = std::move(keptOps);
    }
    return true;
}

void makeOneByOne(GraphicsDevice& g, const std::vector<std::vector<GfxCall>>& runs) {
    for (const auto& run : runs) {
        for (const GfxCall& call : run) {
            switch (call.kind) {
                case GfxCall::Kind::Colour:
                    gfxSetColour(g, call.a);
                    break;
                case GfxCall::Kind::Line:
                    gfxLine(g, call.a, call.b, call.c, call.d);
                    break;
                case GfxCall::Kind::Text:
                case GfxCall::Kind::ShortText:
                    gfxOutTextXY(g, call.a, call.b, call.textView());
                    break;
            }
        }
    }
}

// The ops copied band by band, each band's run by run in order, so that a band's writer reads
// them one after another: band b is ops[start[b * runs] .. start[(b + 1) * runs]).
struct Bins {
    std::vector<uint32_t> start;
    std::unique_ptr<Op[]> ops;  // not zeroed: every place is written before it is read
    size_t capacity = 0;
};

// What gfxDrawCalls needs to know of the calls before it starts, found without reading
// every call: each run's last colour from its end, whether anything draws from its start.
struct Survey {
    size_t count = 0;
    bool draws = false;  // a line or text marks the clip changed, even when nothing shows
    std::vector<uint8_t> startColours;  // the colour each run starts with
    uint8_t endColour = 0;
};

Survey surveyOf(const GraphicsDevice& g, const std::vector<std::vector<GfxCall>>& runs) {
    Survey survey;
    uint8_t colour = g.colour;
    for (const auto& run : runs) {
        survey.startColours.push_back(colour);
        survey.count += run.size();
        for (auto call = run.rbegin(); call != run.rend(); ++call) {
            if (call->kind == GfxCall::Kind::Colour) {
                colour = static_cast<uint8_t>(call->a & 15);
                break;
            }
        }
        for (size_t k = 0; k < run.size() && !survey.draws; ++k)
            survey.draws = run[k].kind == GfxCall::Kind::Line ||
                           (run[k].kind != GfxCall::Kind::Colour && run[k].c > 0);
    }
    survey.endColour = colour;
    return survey;
}


// Counted, then placed; each run on a thread of its own.
void sortIntoBands(const std::vector<std::vector<Op>>& ops, size_t bands, Bins& bins) {
    const size_t runs = ops.size();
    bins.start.assign(bands * runs + 1, 0);
    runParts(static_cast<unsigned>(runs), [&](unsigned r) {
        std::vector<uint32_t> count(bands, 0);  // its own: neighbouring runs' counts share lines
        for (const Op& op : ops[r])
            for (int band = op.firstBand; band <= op.lastBand; ++band)
                ++count[static_cast<size_t>(band)];
        for (size_t band = 0; band < bands; ++band) bins.start[1 + band * runs + r] = count[band];
    });
    for (size_t k = 1; k < bins.start.size(); ++k) bins.start[k] += bins.start[k - 1];
    if (bins.capacity < bins.start.back()) {
        bins.capacity = bins.start.back() + bins.start.back() / 4;
        bins.ops = std::make_unique_for_overwrite<Op[]>(bins.capacity);
    }
    runParts(static_cast<unsigned>(runs), [&](unsigned r) {
        std::vector<uint32_t> at(bands);
        for (size_t band = 0; band < bands; ++band) at[band] = bins.start[band * runs + r];
        for (const Op& op : ops[r])
            for (int band = op.firstBand; band <= op.lastBand; ++band)
                bins.ops[at[static_cast<size_t>(band)]++] = op;
    });
}

void writeBands(GraphicsDevice& g, const Setting& s, const std::vector<std::vector<Op>>& ops,
                size_t opCount, Bins& bins) {
    const size_t bands = static_cast<size_t>((s.clip.y1 - s.clip.y0) / kBandRows + 1);
    sortIntoBands(ops, bands, bins);
    const size_t runs = ops.size();
    uint8_t* const pixels = g.fb.pixels.data();
    const int64_t width = g.fb.width;
    runTasks(bands, partCount(opCount, kFewCalls, kMostThreads), [&, pixels, width](size_t band) {
        const int64_t y0 = s.clip.y0 + static_cast<int64_t>(band) * kBandRows;
        const Rect clip{s.clip.x0, y0, s.clip.x1, std::min(s.clip.y1, y0 + kBandRows - 1)};
        const Op* op = bins.ops.get() + bins.start[band * runs];
        const Op* const end = bins.ops.get() + bins.start[(band + 1) * runs];
        for (; op != end; ++op) writeOp(s, *op, {pixels, width, clip, op->ink, s.xorMode});
    });
}

// Ops put straight into their bands as the runs' calls are read: banded[run][band], each in
// the calls' order, so a band's writer takes run after run.
void writeBanded(GraphicsDevice& g, const Setting& s,
                 const std::vector<std::vector<std::vector<Op>>>& banded, size_t bands,
                 size_t opCount) {
    uint8_t* const pixels = g.fb.pixels.data();
    const int64_t width = g.fb.width;
    runTasks(bands, partCount(opCount, kFewCalls, kMostThreads), [&, pixels, width](size_t band) {
        const int64_t y0 = s.clip.y0 + static_cast<int64_t>(band) * kBandRows;
        const Rect clip{s.clip.x0, y0, s.clip.x1, std::min(s.clip.y1, y0 + kBandRows - 1)};
        for (const auto& run : banded)
            for (const Op& op : run[band])
                writeOp(s, op, {pixels, width, clip, op.ink, s.xorMode});
    });
}

}  // namespace calls

}  // namespace

struct GfxCallScratch {
    std::vector<std::vector<calls::Op>> ops;  // each run's
    calls::Bins bins;
    std::vector<std::vector<std::vector<calls::Op>>> banded;  // each run's, band by band
};

void gfxDrawCalls(GraphicsDevice& g, const std::vector<std::vector<GfxCall>>& runs) {
    if (!requireOpen(g)) return;
    const calls::Survey survey = calls::surveyOf(g, runs);
    const Rect clip = clipRect(g);
    const bool stroked = g.text.font != kBitmapFont;
    const bool pictured =
        g.writeMode == WriteMode::Copy && g.text.direction == TextDirection::Horizontal;
    if (survey.count < calls::kFewCalls || runs.size() < 2 || empty(clip) ||
        (stroked && !pictured) || (!stroked && g.text.direction != TextDirection::Horizontal)) {
        calls::makeOneByOne(g, runs);
        return;
    }
    if (survey.draws)
        markChanged(g.fb, {static_cast<int>(clip.x0), static_cast<int>(clip.y0),
                           static_cast<int>(clip.x1), static_cast<int>(clip.y1)});
    const int size = strokeSize(g.text.charSize);
    const calls::Setting s{g,
                           clip,
                           g.viewport.left,
                           g.viewport.top,
                           g.writeMode == WriteMode::Xor,
                           !stroked,
                           g.text.font - 1,
                           size,
                           bitmapScale(g.text.charSize),
                           strokeTextHeight(size),
                           gfxLinePattern(g.line),
                           g.line.thickness,
                           gfxLinePattern(g.line) == 0xFFFF && g.line.thickness != kThickWidth};
    if (!g.callScratch.held) g.callScratch.held = std::make_shared<GfxCallScratch>();
    GfxCallScratch& scratch = *g.callScratch.held;
    const size_t bands = static_cast<size_t>((clip.y1 - clip.y0) / calls::kBandRows + 1);
    scratch.banded.resize(runs.size());
    std::vector<calls::RunOps> made(runs.size());
    runParts(static_cast<unsigned>(runs.size()), [&](unsigned r) {
        std::vector<std::vector<calls::Op>>& mine = scratch.banded[r];
        mine.resize(bands);
        for (auto& band : mine) band.clear();
        made[r] = calls::runOps(s, runs[r], survey.startColours[r], calls::ByBand{mine});
    });
    bool banded = true;
    for (const calls::RunOps& run : made) banded = banded && run.unpictured == 0 && !run.longText;
    if (banded) {
        calls::writeBanded(g, s, scratch.banded, bands, survey.count);
        g.colour = survey.endColour;
        return;
    }
    // Texts not pictured yet (or too long to picture): the runs' ops in order first.
    std::vector<std::vector<calls::Op>>& ops = scratch.ops;
    ops.resize(runs.size());
    for (size_t r = 0; r < runs.size(); ++r) {
        ops[r].clear();
        ops[r].reserve(runs[r].size());
    }
    runParts(static_cast<unsigned>(runs.size()), [&](unsigned r) {
        // filled as its own vector: the neighbouring vectors' ends share a cache line
        std::vector<calls::Op> mine = std::move(ops[r]);
        made[r] = calls::runOps(s, runs[r], survey.startColours[r], calls::InOrder{mine});
        ops[r] = std::move(mine);
    });
    size_t unpictured = 0;
    bool longText = false;  // drawn glyph by glyph
    for (size_t r = 0; r < runs.size(); ++r) {
        unpictured += made[r].unpictured;
        longText = longText || made[r].longText;
    }
    if (longText || !calls::pictureTheRest(g, s, ops, unpictured)) {
        calls::makeOneByOne(g, runs);
        return;
    }
    calls::writeBands(g, s, ops, survey.count, scratch.bins);
    g.colour = survey.endColour;
}
