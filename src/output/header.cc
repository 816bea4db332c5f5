#include "output/header.h"

#include <algorithm>

#include "util/output_stream.h"

namespace arborix {
namespace {

constexpr std::string_view accuracy_wording(Accuracy accuracy) {
  constexpr std::string_view wordings[] = {
      "over each entire branch.\n",
      "between adjacent digitized\nbranch points.\n",
      "between adjacent digitized\npoints.\n",
  };
  return wordings[static_cast<int>(accuracy)];
}

// Hands the text to `put` in pieces with every "*/" left out. A '/' cancels the '*' kept
// last, which also catches the pairs that a removal brings together; the '*'s at the end
// of what is kept wait until a character shows that they stay. No copy of the text is
// made: the output file is open by now, and a copy of a long description could fail.
template <class Put>
void for_each_kept_piece(std::string_view text, Put&& put) {
  static constexpr std::string_view kStars = "****************";
  std::size_t stars = 0;  // kept '*'s not yet handed on; only while no other text follows
  std::size_t from = 0;   // the start of the kept text not yet handed on
  auto put_stars = [&] {
    for (; stars > 0; stars -= std::min(stars, kStars.size())) {
      put(kStars.substr(0, std::min(stars, kStars.size())));
    }
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '*') {
      put(text.substr(from, i - from));
      ++stars;
      from = i + 1;
    } else if (c == '/' && stars > 0) {
      --stars;
      from = i + 1;
    } else if (stars > 0) {
      put_stars();
    }
  }
  put(text.substr(from));
  put_stars();
}

// KALVEN stops reading a file at any of these bytes, even inside a comment.
constexpr bool is_stop_byte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte == 0x00 || byte == 0x04 || byte == 0x1a || byte == 0xff;
}

// Hands `text` on with each stop byte written as "\xNN".
template <class Put>
void put_without_stop_bytes(std::string_view text, Put&& put) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!is_stop_byte(text[i])) continue;
    const auto byte = static_cast<unsigned char>(text[i]);
    const char escaped[] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
    put(text.substr(from, i - from));
    put(std::string_view(escaped, sizeof escaped));
    from = i + 1;
  }
  put(text.substr(from));
}

template <class Put>
void for_each_header_piece(std::string_view text, Put&& put) {
  for_each_kept_piece(text, [&](std::string_view piece) { put_without_stop_bytes(piece, put); });
}

void put_header_text(std::FILE* out, std::string_view text) {
  for_each_header_piece(text, [out](std::string_view piece) { put(out, piece); });
}

// "Segment length constrained to be < ..." and, with a diameter factor, its second rule.
void write_length_bound(std::FILE* out, const Model& model, const Options& options) {
  std::fprintf(out, "Segment length constrained to be < %g um", model.max_seg_length);
  if (options.max_seg_diam_factor > 0) {
    std::fprintf(out, ", or < %g times\n", options.max_seg_diam_factor);
    put(out, "mean diameter of translation interval, whichever is less.\n");
  } else {
    put(out, ".\n");
  }
}

}  // namespace

std::string header_text(std::string_view text) {
  std::string kept;
  for_each_header_piece(text, [&kept](std::string_view piece) { kept += piece; });
  return kept;
}

void write_header_comment(std::FILE* out, const Morphology& m, const Model& model,
                          const Options& options) {
  std::fprintf(out, "/*%.*s\n", static_cast<int>(kDashRule.size()), kDashRule.data());
  std::fprintf(out, "%%%c%%  %%%c%%\n", 'W', 'G');
  write_summary(out, m, model, options);
  if (options.output_syntax == OutputSyntax::kalven && !options.template_name.empty()) {
    std::fprintf(out, "written as KALVEN class %s\n", options.template_name.c_str());
  }
  std::fprintf(out, "%.*s*/\n", static_cast<int>(kDashRule.size()), kDashRule.data());
}

void write_summary(std::FILE* out, const Morphology& n, const Model& model,
                   const Options& options) {
  const std::string_view input_syntax = name_of(n.input_syntax).title;
  const std::string_view output_syntax = name_of(options.output_syntax).title;
  // The names stand inside the header comment too: see header_text.
  put_header_text(out, n.input_name);
  put(out, " ");
  put_header_text(out, options.label);
  std::fprintf(out, " translated %24.24s by arborix %s\n", model.time_stamp.c_str(), "%I%");
  std::fprintf(out, "source file syntax: %.*s\n", static_cast<int>(input_syntax.size()),
               input_syntax.data());
  std::fprintf(out, "output file syntax: %.*s\n", static_cast<int>(output_syntax.size()),
               output_syntax.data());
  std::fprintf(out, "soma: diameter = %g um  length = %g um  area = %g um2\n", n.soma_diam,
               n.soma_length, n.soma_area);
  std::fprintf(out, "      %d three-D points", n.n_soma_points());
  if (n.soma_stand_in) {
    put(out, " of a stand-in soma");
  } else if (!n.soma_note.empty()) {
    put(out, " ");
    put_header_text(out, n.soma_note);
  }
  if (n.n_outline_points != 0) std::fprintf(out, "; %d outline points", n.n_outline_points);
  // Without an outline the numbers are those of the soma points that the stand-in replaced.
  const bool numbered = n.soma_first != 0 || n.soma_last != 0;
  if (numbered && !(n.soma_stand_in && n.n_outline_points == 0)) {
    std::fprintf(out, " numbered %d-%d", n.soma_first, n.soma_last);
  }
  put(out, "\n");
  if (n.n_outline_points != 0) {
    std::fprintf(out, "      outline diameter = %g um%s\n", n.outline_diam,
                 n.outline_z_averaged ? "; z coordinates averaged" : "");
  }
  std::fprintf(out, "%d primary neurites\n", model.n_neurites);
  std::fprintf(out, "%d branches totaling %g um in length, %g um2 in area\n", n.n_branches,
               model.total_length, model.total_area);
  std::fprintf(out, "%d tree points translated to %d segments ", n.n_tree_points, model.n_segments);
  // The rule sets every count: no number of segments was asked for.
  if (options.d_lambda > 0) {
    put(out, "(by the d_lambda rule)\n");
  } else {
    std::fprintf(out, "(%d requested)\n", options.n_requested);
  }
  put(out, "Neurites divided into segments of equal dx ");
  put(out, accuracy_wording(options.accuracy));
  if (options.d_lambda > 0) {
    std::fprintf(out,
                 "Segments by the d_lambda rule: %g of the length constant at %g Hz (Ra %g ohm cm, "
                 "cm %g uF/cm2).\n",
                 options.d_lambda, options.frequency, options.ra, options.cm.value_or(1.0));
  } else {
    write_length_bound(out, model, options);
  }
  put_header_text(out, n.description);
}

}  // namespace arborix
