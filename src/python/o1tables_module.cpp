// The Python module o1tables: the library's public C++ API (load_table,
// o1_distribution, its fill, the table's view) with NumPy arrays in and
// out.  A Table holds the loaded table and one distribution; an Rng the
// library's generator.  The arrays of the table are read-only views of the
// loaded memory, kept alive by the table they come from.
#include "o1tables/random.h"
#include "o1tables/table_view.h"
#include "o1tables/version.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace py = pybind11;

namespace {

// The library's generator.  Its mutex lets a fill draw without the GIL
// while another thread that shares the object waits its turn.
struct rng {
    explicit rng(std::uint64_t seed) : gen(seed) {}
    o1tables::xoshiro256ss gen;
    std::mutex in_use;
};

struct loaded_table {
    std::shared_ptr<const o1tables::table> t;
    o1tables::o1_distribution d;
    std::shared_ptr<const std::vector<double>> edges; // made on first use

    explicit loaded_table(std::shared_ptr<const o1tables::table> table) : t(table), d(std::move(table)) {}
};

// A read-only NumPy array over doubles that `owner` keeps alive.
py::array read_only(const double *data, std::vector<py::ssize_t> shape, std::shared_ptr<const void> owner)
{
    py::capsule keeper(new std::shared_ptr<const void>(std::move(owner)),
                       [](void *p) { delete static_cast<std::shared_ptr<const void> *>(p); });
    py::array a(py::dtype::of<double>(), std::move(shape), {}, data, keeper);
    a.attr("setflags")(py::arg("write") = false);
    return a;
}

py::array column(const loaded_table &self, const std::vector<double> &v)
{
    return read_only(v.data(), {static_cast<py::ssize_t>(v.size())}, self.t);
}

// The edges of every histogram, one row each, made once from the view.
py::array edges(loaded_table &self)
{
    if (!self.edges) {
        auto all = std::make_shared<std::vector<double>>();
        all->reserve(static_cast<std::size_t>(self.t->N_histogram + 1) * static_cast<std::size_t>(self.t->Nd_poi + 1));
        for (int k = 0; k <= self.t->N_histogram; k++) {
            const std::vector<double> x = o1tables::edges_of(*self.t, k);
            all->insert(all->end(), x.begin(), x.end());
        }
        self.edges = std::move(all);
    }
    return read_only(self.edges->data(), {self.t->N_histogram + 1, self.t->Nd_poi + 1}, self.edges);
}

// x at every H of an array, into `out` or a new array of H's shape.  H is
// taken as it is when it is a C-contiguous, aligned float64 array
// (converted as numpy.require(H, float64, 'CA') would otherwise), and so
// is `out` when it is one; another `out` is written through a contiguous
// copy.  The library checks every H, and that H and x are the same array
// or lie apart, before it writes anything, so a refusal leaves `out` as it
// was.
py::array fill(const loaded_table &self, const py::object &H_given, rng &r, const py::object &out)
{
    const py::module_ np = py::module_::import("numpy");
    const auto H = py::reinterpret_borrow<py::array>(
        np.attr("require")(H_given, py::arg("dtype") = np.attr("float64"), py::arg("requirements") = "CA"));
    std::vector<py::ssize_t> shape(H.shape(), H.shape() + H.ndim());
    py::array target;
    if (out.is_none()) {
        target = py::array_t<double>(shape);
    } else {
        if (!py::isinstance<py::array>(out))
            throw py::type_error("out must be a NumPy array");
        target = py::reinterpret_borrow<py::array>(out);
        if (!target.dtype().is(py::dtype::of<double>()))
            throw py::type_error("out must be a float64 array");
        if (std::vector<py::ssize_t>(target.shape(), target.shape() + target.ndim()) != shape)
            throw py::value_error("out must have the shape of H");
        if (!target.writeable())
            throw py::value_error("out is read-only");
    }
    constexpr int usable = py::detail::npy_api::NPY_ARRAY_C_CONTIGUOUS_ | py::detail::npy_api::NPY_ARRAY_ALIGNED_;
    const bool direct = (target.flags() & usable) == usable;
    py::array_t<double> copy;
    double *x = nullptr;
    if (direct) {
        x = static_cast<double *>(target.mutable_data());
    } else {
        copy = py::array_t<double>(shape);
        x = copy.mutable_data();
    }
    const std::size_t n = static_cast<std::size_t>(H.size());
    const std::span<const double> fields(static_cast<const double *>(H.data()), n);
    const std::span<double> draws(x, n);
    {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> turn(r.in_use);
        self.d.fill(r.gen, fields, draws);
    }
    if (!direct)
        np.attr("copyto")(target, copy);
    return target;
}

double draw(const loaded_table &self, double H, rng &r)
{
    std::lock_guard<std::mutex> turn(r.in_use);
    return self.d(r.gen, o1tables::o1_distribution::param_type(H));
}

} // namespace

PYBIND11_MODULE(o1tables, m)
{
    m.doc() = "Draws x in [-1, 1[ with the density proportional to exp(H*x - H) from the tables of an O1.res\n"
              "result file, for any H the table serves, with NumPy arrays of H in and of x out.\n\n"
              "    t = o1tables.load('O1.res')\n"
              "    rng = o1tables.Rng(12345)\n"
              "    x = t.fill(H, rng)          # one x for every H of the array H\n";
    m.attr("__version__") = O1TABLES_VERSION_STRING;

    // The module holds the class; this reference stays with it for the
    // translator (a static py::object would be released after the
    // interpreter has ended).
    static py::handle table_error = py::exception<o1tables::table_error>(m, "TableError", PyExc_ValueError).release();
    table_error.attr("__doc__") =
        "A result file that cannot be read, is damaged or would give draws from a wrong distribution:\n"
        "str() is 'path:line: what' ('path: what' for the whole file), and the attribute line is that\n"
        "line (0 for the whole file).";
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p)
                std::rethrow_exception(p);
        } catch (const o1tables::table_error &e) {
            py::object error = table_error(e.what());
            error.attr("line") = e.line();
            PyErr_SetObject(table_error.ptr(), error.ptr());
        }
    });

    py::class_<rng>(m, "Rng", "The library's generator, xoshiro256** (period 2^256 - 1), seeded through splitmix64: "
                              "the same stream as o1tables::xoshiro256ss and o1_rng_seed for the same seed.")
        .def(py::init<std::uint64_t>(), py::arg("seed") = 0, "A generator seeded with an integer of 0 to 2**64 - 1.")
        .def_property(
            "state",
            [](rng &r) {
                std::lock_guard<std::mutex> turn(r.in_use);
                const std::array<std::uint64_t, 4> &s = r.gen.state();
                return py::make_tuple(s[0], s[1], s[2], s[3]);
            },
            [](rng &r, const std::array<std::uint64_t, 4> &words) {
                if (words == std::array<std::uint64_t, 4>{})
                    throw py::value_error("the state must not be all zero");
                std::lock_guard<std::mutex> turn(r.in_use);
                r.gen = o1tables::xoshiro256ss(words);
            },
            "The four 64-bit words of the state, to save and restore a stream.");

    py::class_<loaded_table>(m, "Table", "A loaded and checked result file (made by o1tables.load); immutable.")
        .def_property_readonly("h_min", [](const loaded_table &s) { return s.t->H0; }, "H0, the lowest H served.")
        .def_property_readonly("h_max", [](const loaded_table &s) { return s.t->H_max; },
                               "H_max: every H must lie below it.")
        .def_property_readonly("name", [](const loaded_table &s) { return s.t->name; }, "The path it was loaded from.")
        .def_property_readonly("loss_percent", [](const loaded_table &s) { return s.t->loss_percent; },
                               "The loss asked for, in percent, as line 1 of the file gives it.")
        .def_property_readonly("bins", [](const loaded_table &s) { return s.t->Nd_poi; },
                               "The number of bins of every histogram.")
        .def_property_readonly(
            "field_values", [](const loaded_table &s) { return column(s, s.t->H_histogram); },
            "The field value H of each histogram (read-only float64 array).")
        .def_property_readonly(
            "areas", [](const loaded_table &s) { return column(s, s.t->area); },
            "The common bin area of each histogram (read-only float64 array).")
        .def_property_readonly(
            "losses", [](const loaded_table &s) { return column(s, s.t->loss); },
            "The loss in percent of each histogram at its own field value, as its record gives it (read-only).")
        .def_property_readonly("edges", &edges,
                               "The edges x[0 .. bins] of each histogram, one row each (read-only float64 array).")
        .def(
            "histogram_for",
            [](const loaded_table &s, const py::array_t<double> &H) {
                return py::vectorize([&s](double h) { return o1tables::histogram_for(*s.t, h); })(H);
            },
            py::arg("H"), "The number of the histogram that serves each H (ValueError for H outside the range).")
        .def(
            "loss_at",
            [](const loaded_table &s, const py::array_t<double> &H) {
                return py::vectorize([&s](double h) { return o1tables::loss_at(*s.t, h); })(H);
            },
            py::arg("H"), "The loss in percent that a draw at each H meets: the excess of the serving envelope's area.")
        .def("draw", &draw, py::arg("H"), py::arg("rng"),
             "One x at H (ValueError for H outside [h_min, h_max[ or NaN).")
        .def("fill", &fill, py::arg("H"), py::arg("rng"), py::kw_only(), py::arg("out") = py::none(),
             "One x at every H of an array, in an array of H's shape: out if given (a float64 array of that\n"
             "shape, written in place; it may be H itself), else a new one.  Every H is checked first: one\n"
             "outside [h_min, h_max[ or NaN is a ValueError before anything is written, and so is an out\n"
             "that overlaps H without being H.  A C-contiguous float64 H and out are used without a copy.\n"
             "The GIL is released while it draws.")
        .def("__repr__", [](const loaded_table &s) {
            return "<o1tables.Table '" + s.t->name + "': H from " + py::repr(py::float_(s.t->H0)).cast<std::string>() +
                   " to " + py::repr(py::float_(s.t->H_max)).cast<std::string>() + ", " +
                   std::to_string(s.t->N_histogram + 1) + " histograms of " + std::to_string(s.t->Nd_poi) + " bins>";
        });

    m.def(
        "load",
        [](const py::object &path) {
            // The path's bytes, as the file system takes them.
            const std::string file = py::module_::import("os").attr("fsencode")(path).cast<py::bytes>();
            std::shared_ptr<const o1tables::table> t;
            {
                py::gil_scoped_release unlocked;
                t = o1tables::load_table(file);
            }
            return loaded_table(std::move(t));
        },
        py::arg("path"),
        "Loads and checks a result file (a str, bytes or path-like object); TableError with the loader's\n"
        "message for any fault.");
}
