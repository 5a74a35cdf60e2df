# Small linear-algebra values: vectors and row-major square matrices are plain Hashes
# (vectors keyed :x, :y, :z, :w; matrices keyed 0, 1, 2, 3 by row). The arithmetic is
# native and arrives on MatrixFunctions at start-up; Matrix.name(...) reaches all of it.
module MatrixFunctions
end

# + and * of every vector and matrix class.
module MatrixOperators
  def +(other)
    Matrix.add(self, other)
  end

  def *(other)
    Matrix.mul(self, other)
  end
end

class Vec2 < Hash
  include MatrixOperators
end

class Vec3 < Hash
  include MatrixOperators
end

class Vec4 < Hash
  include MatrixOperators
end

class Mat2 < Hash
  include MatrixOperators
end

class Mat3 < Hash
  include MatrixOperators
end

class Mat4 < Hash
  include MatrixOperators
end

class Matrix
  extend MatrixFunctions
end
