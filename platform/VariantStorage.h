// How a Variant keeps its payload, for the code that must walk or build many values quickly
// (the wire codec) without going through the checked accessors one value at a time. Only
// Variant.cpp and the codec include it.
//
// A payload block starts with its count of holders. Wide text follows it with its UTF-16 units
// and kWidePadding zero units (the length is kept in the variant); an array block holds its
// bounds and then its cells, in row-major order, in the same allocation.
#pragma once

#include "platform/Variant.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <string_view>

namespace qm {

struct VariantStorage {
  using Block = Variant::Block;

  struct alignas(alignof(Variant)) ArrayBlock : Block {
    ArrayBound dims[2];
    std::int32_t dimCount = 0;
    std::int32_t count = 0;  // cells

    Variant* Cells() { return reinterpret_cast<Variant*>(this + 1); }
    const Variant* Cells() const { return reinterpret_cast<const Variant*>(this + 1); }
    std::span<const ArrayBound> Bounds() const {
      return {dims, static_cast<std::size_t>(dimCount)};
    }
  };
  struct NarrowBlock : Block {
    explicit NarrowBlock(std::string b) : bytes(std::move(b)) {}
    std::string bytes;
  };
  struct DispatchBlock : Block {
    explicit DispatchBlock(DispatchPtr o) : object(std::move(o)) {}
    DispatchPtr object;
  };

  static constexpr std::size_t kWidePadding = Variant::kWidePadding;

  static VarType Type(const Variant& v) { return v.type_; }
  static std::int32_t Int(const Variant& v) { return v.int_; }
  static double Double(const Variant& v) { return v.double_; }  // Double and Date
  static bool Bool(const Variant& v) { return v.bool_; }
  static std::u16string_view Wide(const Variant& v) {
    return {Variant::WideChars(v.ref_), v.size_};
  }
  static const std::string& Narrow(const Variant& v) {
    return static_cast<const NarrowBlock*>(v.ref_)->bytes;
  }
  static const ArrayBlock& Array(const Variant& v) {
    return *static_cast<const ArrayBlock*>(v.ref_);
  }
  static ArrayBlock& Array(Variant& v) { return *static_cast<ArrayBlock*>(v.ref_); }

  // A new array of `count` Empty cells with these bounds, which the caller has checked: one or
  // two of them, holding `count` cells.
  static Variant NewArray(std::span<const ArrayBound> bounds, std::int32_t count) {
    void* memory = ::operator new(sizeof(ArrayBlock) + sizeof(Variant) * std::size_t(count));
    auto* block = new (memory) ArrayBlock;
    block->dimCount = static_cast<std::int32_t>(bounds.size());
    for (std::size_t i = 0; i < bounds.size(); ++i) block->dims[i] = bounds[i];
    block->count = count;
    Variant* cells = block->Cells();
    for (std::int32_t i = 0; i < count; ++i) new (cells + i) Variant();
    Variant v;
    v.type_ = VarType::Array;
    v.ref_ = block;
    return v;
  }

  // Moves `value` into `cell`, which is Empty, without the checks of an assignment (a value
  // just made cannot hold the cell).
  static void Place(Variant& cell, Variant&& value) {
    cell.type_ = value.type_;
    cell.CopyBits(value);
    cell.ref_ = value.ref_;
    value.type_ = VarType::Empty;
    value.ref_ = nullptr;
  }

  // The payload of `v`, which passes to the caller; `v` is left Empty.
  static Block* Take(Variant& v) {
    Block* block = v.ref_;
    v.type_ = VarType::Empty;
    v.ref_ = nullptr;
    return block;
  }

  // The array of `v`, raising EVariantError when it is none; the writable one is first made
  // its own when shared.
  static const ArrayBlock& CheckedArray(const Variant& v);
  static ArrayBlock& WritableArray(Variant& v);

  // Frees a block whose last holder has gone.
  static void Destroy(VarType type, Block* block) noexcept;
};

}  // namespace qm
