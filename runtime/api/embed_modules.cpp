// The embedding's module resolver and the built-in bridge module EBM, whose functions
// wrap a host game engine's scripting calls in host natives named EBM.CALL, EBM.GET,
// EBM.SET, EBM.SINGLETON and EBM.REF (registered by the host, never by the runtime),
// plus plain vector arithmetic on arrays of numbers.
#include "api/embed_modules.h"

#include "frontend/module_resolver.h"

namespace zvb::embed {

namespace {

// With the text below, this is the pair resolve_embed_module gives for EBM, so the module gets a
// source name though no file is read. Each exported function forwards to one of the host natives
// EBM.CALL, EBM.GET, EBM.SET, EBM.SINGLETON or EBM.REF, passing the method or property name as
// text. The vector helpers read elements 0 to 2, or 0 to 1, and build new arrays; V3_NORM and
// V2_NORM give a zero-length vector back unchanged, and V3_DIR_TO gives [0.0, 0.0, 0.0] for equal
// points, so none divides by zero.
constexpr const char* kBuiltinModulePath = "res://__bundled__/ebm.zvb";

// The built-in module, one line per line of source.
constexpr const char* kBuiltinModuleText =
    "EXPORT MODULE EBM\n"
    "EXPORT FUNC MOVE_AND_SLIDE(n)\n"
    "    RETURN EBM.CALL(n, \"move_and_slide\")\n"
    "ENDFUNC\n"
    "EXPORT FUNC IS_ON_FLOOR(n)\n"
    "    RETURN EBM.CALL(n, \"is_on_floor\")\n"
    "ENDFUNC\n"
    "EXPORT FUNC IS_ON_WALL(n)\n"
    "    RETURN EBM.CALL(n, \"is_on_wall\")\n"
    "ENDFUNC\n"
    "EXPORT FUNC IS_ON_CEILING(n)\n"
    "    RETURN EBM.CALL(n, \"is_on_ceiling\")\n"
    "ENDFUNC\n"
    "EXPORT FUNC GET_VELOCITY(n)\n"
    "    RETURN EBM.GET(n, \"velocity\")\n"
    "ENDFUNC\n"
    "EXPORT FUNC SET_VELOCITY(n, v)\n"
    "    RETURN EBM.SET(n, \"velocity\", v)\n"
    "ENDFUNC\n"
    "EXPORT FUNC TIME_MS()\n"
    "    RETURN EBM.CALL(EBM.SINGLETON(\"Time\"), \"get_ticks_msec\")\n"
    "ENDFUNC\n"
    "EXPORT FUNC TIME_SEC()\n"
    "    RETURN EBM.CALL(EBM.SINGLETON(\"Time\"), \"get_ticks_usec\") / 1000000.0\n"
    "ENDFUNC\n"
    "EXPORT FUNC GET_NODE(n, path)\n"
    "    RETURN EBM.CALL(n, \"get_node\", path)\n"
    "ENDFUNC\n"
    "EXPORT FUNC GET_TREE(n)\n"
    "    RETURN EBM.CALL(n, \"get_tree\")\n"
    "ENDFUNC\n"
    "EXPORT FUNC GET_PARENT(n)\n"
    "    RETURN EBM.CALL(n, \"get_parent\")\n"
    "ENDFUNC\n"
    "EXPORT FUNC GET_CHILDREN(n)\n"
    "    RETURN EBM.CALL(n, \"get_children\")\n"
    "ENDFUNC\n"
    "EXPORT FUNC FIND_CHILD(n, pattern)\n"
    "    RETURN EBM.CALL(n, \"find_child\", pattern, TRUE, FALSE)\n"
    "ENDFUNC\n"
    "EXPORT FUNC QUIT(n)\n"
    "    RETURN EBM.CALL(EBM.CALL(n, \"get_tree\"), \"quit\")\n"
    "ENDFUNC\n"
    "EXPORT FUNC POS(n)\n"
    "    RETURN EBM.GET(n, \"position\")\n"
    "ENDFUNC\n"
    "EXPORT FUNC SET_POS(n, v)\n"
    "    RETURN EBM.SET(n, \"position\", v)\n"
    "ENDFUNC\n"
    "EXPORT FUNC GLOBAL_POS(n)\n"
    "    RETURN EBM.GET(n, \"global_position\")\n"
    "ENDFUNC\n"
    "EXPORT FUNC SET_GLOBAL_POS(n, v)\n"
    "    RETURN EBM.SET(n, \"global_position\", v)\n"
    "ENDFUNC\n"
    "EXPORT FUNC ROTATE_X(n, a)\n"
    "    RETURN EBM.CALL(n, \"rotate_x\", a)\n"
    "ENDFUNC\n"
    "EXPORT FUNC ROTATE_Y(n, a)\n"
    "    RETURN EBM.CALL(n, \"rotate_y\", a)\n"
    "ENDFUNC\n"
    "EXPORT FUNC LOOK_AT(n, target, up)\n"
    "    RETURN EBM.CALL(n, \"look_at\", target, up)\n"
    "ENDFUNC\n"
    "EXPORT FUNC SET_VISIBLE(n, b)\n"
    "    RETURN EBM.SET(n, \"visible\", b)\n"
    "ENDFUNC\n"
    "EXPORT FUNC IS_VISIBLE(n)\n"
    "    RETURN EBM.GET(n, \"visible\")\n"
    "ENDFUNC\n"
    "EXPORT FUNC SET_TEXT(n, s)\n"
    "    RETURN EBM.SET(n, \"text\", s)\n"
    "ENDFUNC\n"
    "EXPORT FUNC GET_TEXT(n)\n"
    "    RETURN EBM.GET(n, \"text\")\n"
    "ENDFUNC\n"
    "EXPORT FUNC SET_META(n, k, v)\n"
    "    RETURN EBM.CALL(n, \"set_meta\", k, v)\n"
    "ENDFUNC\n"
    "EXPORT FUNC GET_META(n, k)\n"
    "    RETURN EBM.CALL(n, \"get_meta\", k)\n"
    "ENDFUNC\n"
    "EXPORT FUNC HAS_META(n, k)\n"
    "    RETURN EBM.CALL(n, \"has_meta\", k)\n"
    "ENDFUNC\n"
    "EXPORT FUNC SET_PROCESS(n, b)\n"
    "    RETURN EBM.CALL(n, \"set_process\", b)\n"
    "ENDFUNC\n"
    "EXPORT FUNC SET_PHYSICS_PROCESS(n, b)\n"
    "    RETURN EBM.CALL(n, \"set_physics_process\", b)\n"
    "ENDFUNC\n"
    "EXPORT FUNC SET_PROCESS_INPUT(n, b)\n"
    "    RETURN EBM.CALL(n, \"set_process_input\", b)\n"
    "ENDFUNC\n"
    "EXPORT FUNC SET_PROCESS_UNHANDLED_INPUT(n, b)\n"
    "    RETURN EBM.CALL(n, \"set_process_unhandled_input\", b)\n"
    "ENDFUNC\n"
    "EXPORT FUNC TWEEN_TO(node, prop, target, dur)\n"
    "    DIM tw = EBM.CALL(node, \"create_tween\")\n"
    "    EBM.CALL(tw, \"tween_property\", EBM.REF(node), prop, target, dur)\n"
    "    RETURN tw\n"
    "ENDFUNC\n"
    "EXPORT FUNC TWEEN_TO_EASE(node, prop, target, dur, trans, ease)\n"
    "    DIM tw = EBM.CALL(node, \"create_tween\")\n"
    "    DIM pr = EBM.CALL(tw, \"tween_property\", EBM.REF(node), prop, target, dur)\n"
    "    EBM.CALL(pr, \"set_trans\", trans)\n"
    "    EBM.CALL(pr, \"set_ease\", ease)\n"
    "    RETURN tw\n"
    "ENDFUNC\n"
    "EXPORT FUNC V3_LEN(v)\n"
    "    RETURN SQR(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])\n"
    "ENDFUNC\n"
    "EXPORT FUNC V3_DIST(a, b)\n"
    "    RETURN SQR((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]))\n"
    "ENDFUNC\n"
    "EXPORT FUNC V3_DOT(a, b)\n"
    "    RETURN a[0] * b[0] + a[1] * b[1] + a[2] * b[2]\n"
    "ENDFUNC\n"
    "EXPORT FUNC V3_CROSS(a, b)\n"
    "    RETURN [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]\n"
    "ENDFUNC\n"
    "EXPORT FUNC V3_NORM(v)\n"
    "    DIM L = SQR(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])\n"
    "    IF L = 0.0 THEN RETURN v\n"
    "    RETURN [v[0] / L, v[1] / L, v[2] / L]\n"
    "ENDFUNC\n"
    "EXPORT FUNC V3_LERP(a, b, t)\n"
    "    RETURN [a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t]\n"
    "ENDFUNC\n"
    "EXPORT FUNC V3_DIR_TO(a, b)\n"
    "    DIM dx = b[0] - a[0]\n"
    "    DIM dy = b[1] - a[1]\n"
    "    DIM dz = b[2] - a[2]\n"
    "    DIM L = SQR(dx * dx + dy * dy + dz * dz)\n"
    "    IF L = 0.0 THEN RETURN [0.0, 0.0, 0.0]\n"
    "    RETURN [dx / L, dy / L, dz / L]\n"
    "ENDFUNC\n"
    "EXPORT FUNC V2_LEN(v)\n"
    "    RETURN SQR(v[0] * v[0] + v[1] * v[1])\n"
    "ENDFUNC\n"
    "EXPORT FUNC V2_DIST(a, b)\n"
    "    RETURN SQR((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]))\n"
    "ENDFUNC\n"
    "EXPORT FUNC V2_DOT(a, b)\n"
    "    RETURN a[0] * b[0] + a[1] * b[1]\n"
    "ENDFUNC\n"
    "EXPORT FUNC V2_NORM(v)\n"
    "    DIM L = SQR(v[0] * v[0] + v[1] * v[1])\n"
    "    IF L = 0.0 THEN RETURN v\n"
    "    RETURN [v[0] / L, v[1] / L]\n"
    "ENDFUNC\n"
    "EXPORT FUNC V2_LERP(a, b, t)\n"
    "    RETURN [a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t]\n"
    "ENDFUNC\n";

// Folds ASCII letters only, one byte at a time and without a locale: "Ebm" gives "EBM" with upper
// true and "ebm" with it false; digits, punctuation and the bytes of UTF-8 letters are kept. s is
// taken by value and the changed copy is returned.
std::string byte_case(std::string s, bool upper) {
    for (char& c : s) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

}  // namespace

// Gives the module's text together with the path it was found under, which serves as its source
// name.
std::pair<std::string, std::string> resolve_embed_module(const std::string& name) {
    // The EBM test uses the upper folding, so "ebm", "Ebm" and "EBM" all get the built-in text,
    // and it comes before any file is tried, so a file named EBM.zvb is never read for that name.
    const std::string upper = byte_case(name, true);
    const std::string lower = byte_case(name, false);
    if (upper == "EBM") return {kBuiltinModuleText, kBuiltinModulePath};
    // Relative paths, tried in this order: for "Foo" they are "FOO.zvb", "foo.zvb",
    // "modules/FOO.zvb" and "modules/foo.zvb"; "Foo.zvb" as written is never tried, and where file
    // names ignore case the first two name the same file.
    const std::string candidates[] = {upper + ".zvb", lower + ".zvb", "modules/" + upper + ".zvb",
                                      "modules/" + lower + ".zvb"};
    // The first candidate that read_source_file can read wins, with that path as its name; later
    // ones are not looked at, even when the first one's text turns out not to parse.
    for (const std::string& path : candidates) {
        // text is made fresh for each candidate, so nothing read from one that failed reaches the
        // next.
        std::string text;
        if (read_source_file(path, text)) return {std::move(text), path};
    }
    // No candidate could be read: {} gives an empty text and an empty path, the same pair for a
    // missing module as for one whose files are all unreadable.
    return {};
}

}  // namespace zvb::embed
