// Renderables one below the other.
#pragma once

#include <vector>

#include "console/renderable.hpp"

namespace console {

class Group : public Renderable {
 public:
  Group() = default;
  Group(std::initializer_list<Content> items) : items_(items) {}
  explicit Group(std::vector<Content> items) : items_(std::move(items)) {}

  Group& add(Content item) { items_.push_back(std::move(item)); return *this; }
  const std::vector<Content>& items() const { return items_; }

  Lines render(const RenderOptions& options) const override;
  Measurement measure(const RenderOptions& options) const override;

 private:
  std::vector<Content> items_;
};

}  // namespace console
