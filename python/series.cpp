#include "python/series.h"

#include <cmath>
#include <cstdint>

namespace rivurorudo_python {

namespace {

std::string DtypeName(const py::array& array)
{
    return py::str(array.dtype()).cast<std::string>();
}

bool Aligned(const py::array& array, std::size_t alignment)
{
    if (reinterpret_cast<std::uintptr_t>(array.data()) % alignment != 0)
        return false;
    for (py::ssize_t axis = 0; axis < array.ndim(); ++axis)
        if (array.strides(axis) % static_cast<py::ssize_t>(alignment) != 0)
            return false;
    return true;
}

}  // namespace

Table::Table(py::handle argument, const char* name, int maxDimensions) : name_(name)
{
    if (argument.is_none())
        throw py::type_error(name_ + " is required: give a numpy array of numbers");
    py::module_ numpy = py::module_::import("numpy");
    py::object asArray = py::reinterpret_borrow<py::object>(argument);
    if (!py::isinstance<py::array>(asArray)) {
        try {
            asArray = numpy.attr("asarray")(asArray);
        } catch (py::error_already_set&) {
            throw py::type_error(name_ + " must be an array of numbers; " +
                                 py::str(py::type::of(argument).attr("__name__")).cast<std::string>() +
                                 " cannot be read as one");
        }
    }
    array_ = py::reinterpret_borrow<py::array>(asArray);

    const char kind = array_.dtype().kind();
    const bool real = kind == 'f' || kind == 'i' || kind == 'u';
    if (!real)
        throw py::type_error(name_ + " must hold real numbers (float64 or float32), not " + DtypeName(array_));
    const int dimensions = static_cast<int>(array_.ndim());
    if (dimensions < 1 || dimensions > maxDimensions) {
        const std::string wanted = maxDimensions == 1 ? "one-dimensional (time)"
                                                      : "one-dimensional (time) or two-dimensional (runs, time)";
        throw py::value_error(name_ + " must be " + wanted + ", not " + std::to_string(dimensions) + "-dimensional");
    }
    dimensions_ = dimensions;

    const bool isDouble = kind == 'f' && array_.itemsize() == 8 && Aligned(array_, sizeof(double));
    single_ = kind == 'f' && array_.itemsize() == 4 && Aligned(array_, sizeof(float));
    if (!isDouble && !single_)
        array_ = py::reinterpret_steal<py::array>(
            numpy.attr("ascontiguousarray")(array_, py::arg("dtype") = numpy.attr("float64")).release());

    if (dimensions_ == 2) {
        rows_ = static_cast<std::size_t>(array_.shape(0));
        steps_ = static_cast<std::size_t>(array_.shape(1));
        rowStride_ = array_.strides(0);
        stepStride_ = array_.strides(1);
    } else {
        rows_ = 1;
        steps_ = static_cast<std::size_t>(array_.shape(0));
        stepStride_ = array_.strides(0);
    }
    if (steps_ > 0x7FFFFFFF)
        throw py::value_error(name_ + " has " + std::to_string(steps_) +
                              " steps; a series has at most 2147483647 (the largest 32-bit step)");
}

void Table::widen()
{
    if (!single_)
        return;
    py::module_ numpy = py::module_::import("numpy");
    array_ = py::reinterpret_steal<py::array>(
        numpy.attr("ascontiguousarray")(array_, py::arg("dtype") = numpy.attr("float64")).release());
    single_ = false;
    stepStride_ = sizeof(double);
    rowStride_ = dimensions_ == 2 ? static_cast<std::ptrdiff_t>(steps_ * sizeof(double)) : 0;
}

Row Table::row(std::size_t r, std::vector<double>& buffer) const
{
    const char* start = static_cast<const char*>(array_.data()) + static_cast<std::ptrdiff_t>(r) * rowStride_;
    if (!single_)
        return Row{reinterpret_cast<const double*>(start), stepStride_ / static_cast<std::ptrdiff_t>(sizeof(double)),
                   steps_};
    buffer.resize(steps_);
    for (std::size_t i = 0; i < steps_; ++i)
        buffer[i] = *reinterpret_cast<const float*>(start + static_cast<std::ptrdiff_t>(i) * stepStride_);
    return Row{buffer.data(), 1, steps_};
}

void KeepComplete(const Row& first, const Row* second, const Row* times, Kept* kept)
{
    kept->first.clear();
    kept->second.clear();
    kept->times.clear();
    kept->origin.clear();
    for (std::size_t i = 0; i < first.size; ++i) {
        if (std::isnan(first[i]) || (second && std::isnan((*second)[i])) || (times && std::isnan((*times)[i])))
            continue;
        kept->first.push_back(first[i]);
        if (second)
            kept->second.push_back((*second)[i]);
        if (times)
            kept->times.push_back((*times)[i]);
        kept->origin.push_back(i);
    }
}

std::size_t FirstNaN(const Row& row)
{
    for (std::size_t i = 0; i < row.size; ++i)
        if (std::isnan(row[i]))
            return i;
    return row.size;
}

}  // namespace rivurorudo_python
